#pragma once
#include "core/modLanguageControls.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The message table and the translation of windows. The one object of this class is
// `Languages` (below): windows translate themselves with
// Languages.ChangeLanguage(*this, CurrentLanguage) when they load, and take their message
// texts with Languages.getMessages("MSG_...").
class clsLanguages {
public:
    static constexpr int kSlots = 201;

    // Stores a text in the first free slot; a full table drops it. A key stored twice
    // takes two slots.
    void setMessage(const QString& strName, const QString& strMessage);
    // The text of the first slot whose key matches without regard to case, with its first
    // character in upper case and [ProgramName], [CompanyName] and [Website] expanded;
    // "" for a key that is not in the table.
    QString getMessages(const QString& strName) const;

    // Loads the language `strLang` from the language file (English when nothing usable was
    // ever loaded), then translates the window's registered controls and every message.
    // Passes over whatever fails; a text without a translation keeps its current text.
    void ChangeLanguage(TranslatableWindow& myForm, const QString& strLang);
    // The same, with kind names compared after trimming and without regard to case.
    void ChangeLanguageMDI(TranslatableWindow& myForm, const QString& strLang);

    QString ListLanguages() const { return {}; }
    bool LangFileExists(const QString& asPath) const;
    QString LangTrimPath(const QString& asPath) const;

    // Writes a language file with one "English" group: the texts the writer's windows
    // currently show (see modLanguages::RegisterFormLoader), then every message. Answers an
    // error text, empty on success; a failed write leaves the old file as it was.
    QString makeLocalizationFile();

    // Inspection for the tests and the writer.
    int usedSlots() const;
    struct Slot {
        QString key;
        QString text;
    };
    QList<Slot> messageSlots() const;
    const std::optional<QStringList>& translationLines() const { return translationLines_; }

    void reset();

private:
    struct MessageEntry {
        QString key;
        QString text;
        bool used = false;
    };

    void changeLanguage(TranslatableWindow& myForm, const QString& strLang, bool looseKinds);
    QString Translate(const QString& key) const;
    void LoadLanguage(const QString& language);

    std::array<MessageEntry, kSlots> messageTable_{};
    std::optional<QStringList> translationLines_;
};

// The process-wide message table; it lives as long as the process.
extern clsLanguages Languages;
