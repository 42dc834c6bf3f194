/*
 * Holds a fixed table of kSlots message slots, filled front to back, and a list of translation
 * item lines loaded from one language group of the language file. changeLanguage loads a language
 * and falls back to English when that gives no lines or a single line. It then pushes translations
 * into a window's controls and overwrites message texts. getMessages and Translate both expand
 * placeholders and raise the first character of what they return. makeLocalizationFile writes the
 * windows' current texts and the messages as one file, and reset, run as a process state reset,
 * empties both.
 */
#include "core/clsLanguages.h"

#include "core/Globals.h"
#include "core/modLanguageFile.h"
#include "core/modLanguageForms.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

#include <QSet>

clsLanguages Languages;

namespace {

// The comma expression runs the registration during static initialisation and yields true, so that
// it can initialise a constant.
[[maybe_unused]] const bool resetRegistered = (RegisterProcessStateReset([] { Languages.reset(); }), true);

// Only the first character changes: "hello World" becomes "Hello World".
QString upperFirst(QString text) {
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// The placeholders match without case, so "[programname]" is expanded too.
QString expandPlaceholders(QString text) {
    text.replace(QStringLiteral("[ProgramName]"), AppProductName, Qt::CaseInsensitive);
    text.replace(QStringLiteral("[CompanyName]"), AppCompanyName, Qt::CaseInsensitive);
    text.replace(QStringLiteral("[Website]"), AppComments, Qt::CaseInsensitive);
    return text;
}

// The canonical kind for a name compared after trimming and without regard to case.
QString looseKind(const QString& kind) {
    static const QStringList known = {
        QStringLiteral("Label"), QStringLiteral("CommandButton"), QStringLiteral("SkinLabel"),
        QStringLiteral("Frame"), QStringLiteral("CheckBox"),      QStringLiteral("OptionButton"),
        QStringLiteral("Menu"),  QStringLiteral("TabStrip"),      QStringLiteral("ListView"),
    };
    const QString wanted = kind.trimmed().toLower();
    for (const QString& k : known)
        if (k.toLower() == wanted)
            return k;
    // An unknown kind comes back unchanged, untrimmed; " label " becomes "Label".
    return kind;
}

} // namespace

void clsLanguages::setMessage(const QString& strName, const QString& strMessage) {
    // Slots are taken in order and only reset frees them, so used slots always form an unbroken
    // prefix. When all 201 are used, the loop ends and the message is dropped without notice.
    for (MessageEntry& slot : messageTable_) {
        if (!slot.used) {
            slot.used = true;
            slot.key = strName;
            slot.text = strMessage;
            return;
        }
    }
}

QString clsLanguages::getMessages(const QString& strName) const {
    const QString wanted = strName.toUpper();
    for (const MessageEntry& slot : messageTable_) {
        // Stopping at the first free slot relies on that unbroken prefix.
        if (!slot.used)
            break;
        if (slot.key.toUpper() == wanted)
            return upperFirst(expandPlaceholders(slot.text));
    }
    return {};
}

QString clsLanguages::Translate(const QString& key) const {
    if (!translationLines_)
        return {};
    for (const QString& line : *translationLines_) {
        if (line.isEmpty())
            continue;
        const qsizetype gt = line.indexOf(QLatin1Char('>'));
        if (gt < 0)
            continue; // not an item line
        const QString head = line.left(gt);
        // A line like "<OK>Fine</OK>" gives gt 3 and head "<OK" (size 3). A head of two characters
        // or fewer is skipped, which rules out one-letter keys.
        if (head.size() <= 2)
            continue;
        const qsizetype lt = head.indexOf(QLatin1Char('<'));
        // Without a "<", the whole head is taken as the tag.
        const QString tag = lt < 0 ? head : head.mid(lt + 1);
        if (tag.compare(key, Qt::CaseInsensitive) != 0)
            continue;

        const QString open = QLatin1Char('<') + key + QLatin1Char('>');
        const QString close = QStringLiteral("</") + key + QLatin1Char('>');
        const qsizetype a = line.indexOf(open, 0, Qt::CaseInsensitive);
        const qsizetype b = line.indexOf(close, 0, Qt::CaseInsensitive);
        // Returning instead of continuing means a later line with the same key is never tried.
        if (a < 0 || b < a + open.size())
            return {}; // no closing tag: no translation
        // For "<OK>Fine</OK>", a is 0, open.size() is 4 and b is 8, so mid(4, 4) gives "Fine".
        return upperFirst(expandPlaceholders(line.mid(a + open.size(), b - a - open.size())));
    }
    return {};
}

void clsLanguages::LoadLanguage(const QString& language) {
    // CurrentLanguage changes even when loading fails below; in that case translationLines_ keeps
    // the previously loaded language.
    CurrentLanguage = language;
    const QString path = modLanguages::LanguageFilePath();
    if (!modLanguages::LangFileExists(path))
        return;
    const auto text = modLanguages::ReadLanguageFileText(path);
    if (!text)
        return;
    const auto items = modLanguages::FindGroupItems(*text, language);
    if (!items)
        return;
    translationLines_ = modLanguages::SplitItemLines(*items);
}

void clsLanguages::ChangeLanguage(TranslatableWindow& myForm, const QString& strLang) {
    changeLanguage(myForm, strLang, false);
}

void clsLanguages::ChangeLanguageMDI(TranslatableWindow& myForm, const QString& strLang) {
    changeLanguage(myForm, strLang, true);
}

void clsLanguages::changeLanguage(TranslatableWindow& myForm, const QString& strLang, bool looseKinds) {
    try {
        LoadLanguage(strLang);
    } catch (...) {
    }
    try {
        // Also covers a language that loaded but has exactly one line.
        if (!translationLines_ || translationLines_->size() == 1)
            LoadLanguage(QStringLiteral("English"));
    } catch (...) {
    }

    QString formName;
    QList<TranslatableControl> controls;
    try {
        formName = myForm.formName();
        controls = myForm.translatableControls();
    } catch (...) {
    }
    for (TranslatableControl& control : controls) {
        try {
            // The kind is normalised before ControlTextKeys builds the keys from it.
            if (looseKinds)
                control.kind = looseKind(control.kind);
            if (!control.setText)
                continue;
            for (const auto& k : modLanguages::ControlTextKeys(formName, control)) {
                try {
                    const QString text = Translate(k.key);
                    if (!text.isEmpty())
                        control.setText(k.part, text);
                } catch (...) {
                }
            }
        } catch (...) {
        }
    }

    // Translate returns expanded, capitalised text, so a translated slot stores it already
    // expanded. Slots with no translation keep their text.
    for (MessageEntry& slot : messageTable_) {
        if (!slot.used)
            continue;
        const QString text = Translate(slot.key);
        if (!text.isEmpty())
            slot.text = text;
    }
}

bool clsLanguages::LangFileExists(const QString& asPath) const {
    return modLanguages::LangFileExists(asPath);
}

QString clsLanguages::LangTrimPath(const QString& asPath) const {
    return modLanguages::LangTrimPath(asPath);
}

QString clsLanguages::makeLocalizationFile() {
    QString out = modLanguages::WriterHeaderText() + QStringLiteral("\r\n");

    // The writer's windows are loaded beside those already open; every loaded window is
    // written once, in the order the windows were loaded.
    const auto forms = modLanguages::LoadAllForms();
    // Names are compared in upper case, so a window loaded twice is written once.
    QSet<QString> written;
    for (TranslatableWindow* form : modLanguages::LoadedWindows()) {
        try {
            const QString formName = form->formName().toUpper();
            if (formName.isEmpty() || written.contains(formName))
                continue;
            written.insert(formName);
            for (const TranslatableControl& control : form->translatableControls()) {
                try {
                    if (!control.text)
                        continue;
                    for (const auto& k : modLanguages::ControlTextKeys(formName, control)) {
                        const auto text = control.text(k.part);
                        if (text)
                            out += modLanguages::WriterItemLine(k.key.toUpper(), *text);
                    }
                } catch (...) {
                }
            }
        } catch (...) {
        }
    }

    for (const MessageEntry& slot : messageTable_) {
        if (!slot.used)
            break;
        // Keys are written in upper case, like the control keys above.
        out += modLanguages::WriterItemLine(slot.key.toUpper(), slot.text);
    }
    out += modLanguages::WriterFooterText();

    // Returns the write's error text, which is empty on success.
    return AtomicFile::write(modLanguages::LanguageFilePath(), TextCodec::encode(out),
                             AtomicFile::kPublicMode)
        .error;
}

int clsLanguages::usedSlots() const {
    int n = 0;
    for (const MessageEntry& slot : messageTable_)
        if (slot.used)
            ++n;
    return n;
}

QList<clsLanguages::Slot> clsLanguages::messageSlots() const {
    QList<Slot> result;
    for (const MessageEntry& slot : messageTable_) {
        if (!slot.used)
            break;
        result.append({slot.key, slot.text});
    }
    return result;
}

// Assigning {} resets every slot to used = false and empty texts.
void clsLanguages::reset() {
    messageTable_ = {};
    translationLines_.reset();
}
