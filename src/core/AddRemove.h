#pragma once
#include <QString>

#include <optional>

// Registry helpers over the settings stores (see modRegistry for the roots). Every member
// ignores whether the store could be written, as its callers do. The Run entries are the
// user's autostart desktop entry: the machine and the user root lead to the same entry.
class AddRemove {
public:
    void AddToList(const QString& ProgramName, const QString& UninstallCommand);
    void RemoveFromList(const QString& ProgramName);
    void AddToRun(const QString& ProgramName, const QString& FileToRun);
    void RemoveFromRun(const QString& ProgramName);
    void AddToRun2(const QString& ProgramName, const QString& FileToRun);
    void RemoveFromRun2(const QString& ProgramName);
    void SaveKey(qint32 HKEY, const QString& strPath);
    void doSaveSetCustom(const QString& strProduct, const QString& strKey, const QString& strKeyValue,
                         const QString& strValue);
    QString GetStringSettingCustom(const QString& strProduct, const QString& strKey,
                                   const QString& strKeyValue, const QString& strDefault);
    // The text up to its first NUL; nothing when the value is missing or not a text.
    std::optional<QString> GetString(qint32 HKEY, const QString& strPath, const QString& strValue);
    void SaveString(qint32 HKEY, const QString& strPath, const QString& strValue, const QString& strdata);
    void DeleteValue(qint32 HKEY, const QString& strPath, const QString& strValue);
    void DeleteKey(qint32 HKEY, const QString& strPath);
};
