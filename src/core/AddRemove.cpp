#include "core/AddRemove.h"

#include "core/Globals.h"
#include "core/modRegistry.h"
#include "platform/Autostart.h"
#include "platform/IniStore.h"

namespace {

const QString kUninstall = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

// Loads the store of a root, lets `change` edit it and saves it when `change` says so.
template <typename Change> void editStore(qint32 root, Change change) {
    const QString file = modRegistry::storeFileForRoot(root);
    if (file.isEmpty())
        return;
    IniStore store(file);
    if (store.load() != IniStore::Ok)
        return;
    if (change(store))
        store.save();
}

QString customPath(const QString& strProduct, const QString& strKey) {
    return QStringLiteral("Software\\") + AppCompanyName + QLatin1Char('\\') + strProduct +
           QLatin1Char('\\') + strKey;
}

} // namespace

void AddRemove::AddToList(const QString& ProgramName, const QString& UninstallCommand) {
    SaveString(modRegistry::HKEY_LOCAL_MACHINE, kUninstall + ProgramName, QStringLiteral("DisplayName"),
               ProgramName);
    SaveString(modRegistry::HKEY_LOCAL_MACHINE, kUninstall + ProgramName, QStringLiteral("UninstallString"),
               UninstallCommand);
}

void AddRemove::RemoveFromList(const QString& ProgramName) {
    DeleteKey(modRegistry::HKEY_LOCAL_MACHINE, kUninstall + ProgramName);
}

void AddRemove::AddToRun(const QString& ProgramName, const QString& FileToRun) {
    Autostart::install(ProgramName, FileToRun);
}

void AddRemove::RemoveFromRun(const QString& ProgramName) {
    Autostart::remove(ProgramName);
}

void AddRemove::AddToRun2(const QString& ProgramName, const QString& FileToRun) {
    Autostart::install(ProgramName, FileToRun);
}

void AddRemove::RemoveFromRun2(const QString& ProgramName) {
    Autostart::remove(ProgramName);
}

void AddRemove::SaveKey(qint32 HKEY, const QString& strPath) {
    editStore(HKEY, [&](IniStore& s) {
        if (s.hasSection(strPath))
            return false;
        s.createSection(strPath);
        return true;
    });
}

void AddRemove::doSaveSetCustom(const QString& strProduct, const QString& strKey, const QString& strKeyValue,
                                const QString& strValue) {
    SaveString(modRegistry::HKEY_LOCAL_MACHINE, customPath(strProduct, strKey), strKeyValue, strValue);
}

QString AddRemove::GetStringSettingCustom(const QString& strProduct, const QString& strKey,
                                          const QString& strKeyValue, const QString& strDefault) {
    const auto value =
        GetString(modRegistry::HKEY_LOCAL_MACHINE, customPath(strProduct, strKey), strKeyValue);
    if (!value || value->isEmpty() || *value == QLatin1String(" "))
        return strDefault;
    return *value;
}

std::optional<QString> AddRemove::GetString(qint32 HKEY, const QString& strPath, const QString& strValue) {
    const QString file = modRegistry::storeFileForRoot(HKEY);
    if (file.isEmpty())
        return std::nullopt;
    IniStore store(file);
    if (store.load() != IniStore::Ok)
        return std::nullopt;
    const auto value = store.value(strPath, strValue);
    if (!value || value->type != IniStore::Text)
        return std::nullopt;
    const qsizetype nul = value->text.indexOf(QChar(0));
    return nul < 0 ? value->text : value->text.left(nul);
}

void AddRemove::SaveString(qint32 HKEY, const QString& strPath, const QString& strValue,
                           const QString& strdata) {
    editStore(HKEY, [&](IniStore& s) {
        s.setText(strPath, strValue, strdata);
        return true;
    });
}

void AddRemove::DeleteValue(qint32 HKEY, const QString& strPath, const QString& strValue) {
    editStore(HKEY, [&](IniStore& s) { return s.removeValue(strPath, strValue); });
}

void AddRemove::DeleteKey(qint32 HKEY, const QString& strPath) {
    editStore(HKEY, [&](IniStore& s) { return s.removeSection(strPath); });
}
