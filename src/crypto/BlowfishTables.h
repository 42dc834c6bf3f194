#pragma once
#include <QtGlobal>

// Blowfish's published initial values: the hexadecimal digits of pi's fractional part,
// 18 words for the P-array followed by 256 words for each of the four S-boxes.
namespace BlowfishTables {
extern const quint32 InitialP[18];
extern const quint32 InitialS0[256];
extern const quint32 InitialS1[256];
extern const quint32 InitialS2[256];
extern const quint32 InitialS3[256];
} // namespace BlowfishTables
