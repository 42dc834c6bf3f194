#pragma once
#include <QString>

// Describes one file or folder of the local file system. Setting FullPathName reads
// everything at once; the getters then serve the values from memory until the next
// Refresh. The time and attribute setters change the file itself and read it again.
//
// Here the file system keeps names in one case and has no 8.3 names: the path is given
// back as stored, ShortName is the name upper-cased and ShortPathName the full path.
// Attribute bits are formed from the file: read-only (1) when its owner may not write it,
// hidden (2) for a name that begins with ".", directory (16), normal (128) when none of
// these applies. The icon is a freedesktop icon name (QIcon::fromTheme turns it into one).
class CFileInfo {
public:
    CFileInfo() = default;

    void setFullPathName(const QString& newVal);
    QString FullPathName() const { return fullPathName_; }
    QString Filename() const { return filename_; }
    QString FilePath() const { return filePath_; }
    QString FileExtension() const { return fileExtension_; }
    QString ShortPathName() const { return shortPathName_; }
    QString ShortName() const { return shortName_; }
    QString ShortPath() const { return shortPath_; }
    QString DisplayName() const { return displayName_; }
    QString TypeName() const { return typeName_; }
    bool fileExists() const { return fileExists_; }
    bool PathExists() const { return pathExists_; }
    qint32 FileSize() const { return fileSize_; }                     // low 32 bits of the size
    qint32 FileSizeHigh() const { return fileSizeHigh_; }             // high 32 bits
    qint32 CompressedFileSize() const { return compressedFileSize_; } // space taken on disk
    qint32 CompressedFileSizeHigh() const { return compressedFileSizeHigh_; }
    qint64 size() const; // FileSizeHigh and FileSize together

    // Date numbers (days since 30 December 1899), local time, whole seconds.
    void setCreationTime(double newVal); // no creation time can be set here: changes nothing
    double CreationTime() const { return creationTime_; }
    void setLastAccessTime(double newVal);
    double LastAccessTime() const { return lastAccessTime_; }
    void setModifyTime(double newVal);
    double ModifyTime() const { return modifyTime_; }

    void setAttributes(qint32 newVal);
    qint32 Attributes() const { return attributes_; }
    void setAttrReadOnly(bool newVal);
    bool attrReadOnly() const;
    void setAttrHidden(bool newVal);
    bool attrHidden() const;
    void setAttrSystem(bool newVal);
    bool attrSystem() const;
    void setAttrArchive(bool newVal);
    bool attrArchive() const;
    void setAttrTemporary(bool) {}
    bool attrTemporary() const;
    void setAttrCompressed(bool) {}
    bool attrCompressed() const;

    QString hIcon() const { return icon_; }

    void Refresh();

    // Short date, a blank and long time of a date number.
    QString FormatFileDate(double dt) const;
    // "1.0 KB" below 1,024 bytes, one decimal below 100 KB, whole KB with thousands
    // separators below 10,000,000 KB, empty text from there on.
    static QString FormatFileSize(double Size);

    static constexpr qint32 kReadOnly = 1;
    static constexpr qint32 kHidden = 2;
    static constexpr qint32 kSystem = 4;
    static constexpr qint32 kDirectory = 16;
    static constexpr qint32 kArchive = 32;
    static constexpr qint32 kNormal = 128;
    static constexpr qint32 kTemporary = 256;
    static constexpr qint32 kCompressed = 2048;

private:
    bool SetAttr(qint32 NewAttr);
    bool SetTime(double NewTime, int WhichTime);
    QString ProperCasePath(const QString& PathIn) const;
    void setBit(qint32 bit, bool on, const char* location);

    QString fullPathName_;
    QString filename_;
    QString filePath_;
    QString fileExtension_;
    QString displayName_;
    QString typeName_;
    QString icon_;
    QString shortPathName_;
    QString shortName_;
    QString shortPath_;
    bool fileExists_ = false;
    bool pathExists_ = false;
    qint32 fileSize_ = 0;
    qint32 fileSizeHigh_ = 0;
    qint32 compressedFileSize_ = 0;
    qint32 compressedFileSizeHigh_ = 0;
    qint32 attributes_ = 0;
    double creationTime_ = 0;
    double lastAccessTime_ = 0;
    double modifyTime_ = 0;
};
