#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// A small INI file of sections and named values that stands in for a registry hive.
// Section and value names compare without regard to case; names and texts are kept
// exactly (escaped where the file syntax needs it). Lines the store does not understand
// (comments, hand-written text) are kept as they are when it rewrites the file.
//
// Besides texts a value may carry a 32-bit number ("@dword:0000000a") or raw bytes
// ("@hex:01,ff"), as a hand-edited file may hold; a text that begins with "@" is written
// "\@...". Other escapes: \\ \n \r \t \0 \xHH, and in names \= \] and a leading \[ \; \#.
class IniStore {
public:
    // Value types use the registry's numbers, so error numbers built from them match.
    enum ValueType : int { Text = 1, Bytes = 3, Number = 4 };
    // Status codes use the registry's numbers as well.
    enum Status : int { Ok = 0, NotFound = 2, AccessDenied = 5, IoFailed = 1016 };

    struct Value {
        int type = Text;
        QString text;       // Text
        quint32 number = 0; // Number
        QByteArray bytes;   // Bytes
        static Value fromText(const QString& t) { return Value{Text, t, 0, {}}; }
        static Value fromNumber(quint32 n) { return Value{Number, {}, n, {}}; }
        static Value fromBytes(const QByteArray& b) { return Value{Bytes, {}, 0, b}; }
    };

    explicit IniStore(QString filePath);
    const QString& filePath() const { return path_; }

    // Reads the file. A missing file is an empty store (Ok). Any other failure leaves the
    // store empty and marks it unsaveable, so a later save() cannot wipe the file.
    int load();
    // Writes the whole store through a temporary file in the same folder, mode 0600,
    // flushed and renamed over the file.
    int save();
    // The reason of the last failed load() or save().
    const QString& errorString() const { return error_; }

    bool hasSection(const QString& section) const;
    std::optional<Value> value(const QString& section, const QString& name) const;
    // Creates the section when needed; an existing value keeps the spelling of its name.
    void setValue(const QString& section, const QString& name, const Value& value);
    void setText(const QString& section, const QString& name, const QString& text) {
        setValue(section, name, Value::fromText(text));
    }
    void createSection(const QString& section);
    bool removeValue(const QString& section, const QString& name);
    bool removeSection(const QString& section);
    QStringList sections() const;
    QStringList valueNames(const QString& section) const;

    // The file text of the store (what save() writes).
    QByteArray serialize() const;
    void parse(const QByteArray& bytes);

private:
    struct Line {
        bool isValue = false;
        QString name;
        Value value;
        QString raw; // for lines kept as they were
    };
    struct Section {
        QString name;
        QList<Line> lines;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;

    QString path_;
    QString error_;
    bool loadFailed_ = false;
    QList<Line> preamble_;
    QList<Section> sections_;
};
