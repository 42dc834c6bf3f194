#include "platform/IniStore.h"

#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"

#include <QFile>
#include <QFileInfo>

namespace {

enum class Kind { Name, Section, Value };

QString escape(const QString& text, Kind kind) {
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        switch (u) {
        case '\\':
            out += QLatin1String("\\\\");
            continue;
        case '\n':
            out += QLatin1String("\\n");
            continue;
        case '\r':
            out += QLatin1String("\\r");
            continue;
        case '\t':
            out += QLatin1String("\\t");
            continue;
        case 0:
            out += QLatin1String("\\0");
            continue;
        default:
            break;
        }
        if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
            continue;
        }
        const bool special = (kind == Kind::Name && u == '=') || (kind == Kind::Section && u == ']') ||
                             (i == 0 && kind == Kind::Name && (u == '[' || u == ';' || u == '#')) ||
                             (i == 0 && kind == Kind::Value && u == '@');
        if (special)
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Undoes escape() on text[from, to).
QString unescape(const QString& text, qsizetype from = 0, qsizetype to = -1) {
    if (to < 0)
        to = text.size();
    QString out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= to) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        switch (n.unicode()) {
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case '0':
            out += QChar(0);
            break;
        case 'x':
            if (i + 2 < to && hexDigit(text.at(i + 1)) >= 0 && hexDigit(text.at(i + 2)) >= 0) {
                out += QChar(char16_t(hexDigit(text.at(i + 1)) * 16 + hexDigit(text.at(i + 2))));
                i += 2;
            } else {
                out += n;
            }
            break;
        default:
            out += n;
            break;
        }
    }
    return out;
}

// Position of the first "=" that is not escaped, or -1.
qsizetype nameEnd(const QString& line) {
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == QLatin1Char('\\'))
            ++i;
        else if (line.at(i) == QLatin1Char('='))
            return i;
    }
    return -1;
}

IniStore::Value parseValue(const QString& raw) {
    if (raw.startsWith(QLatin1String("@dword:"))) {
        bool ok = false;
        const QString digits = raw.mid(7);
        const quint32 n = digits.toUInt(&ok, 16);
        if (ok && !digits.isEmpty() && digits.size() <= 8)
            return IniStore::Value::fromNumber(n);
    } else if (raw.startsWith(QLatin1String("@hex:"))) {
        const QString body = raw.mid(5);
        QByteArray bytes;
        bool ok = true;
        if (!body.isEmpty()) {
            for (const QString& part : body.split(QLatin1Char(','))) {
                const int hi = part.size() == 2 ? hexDigit(part.at(0)) : -1;
                const int lo = part.size() == 2 ? hexDigit(part.at(1)) : -1;
                if (hi < 0 || lo < 0) {
                    ok = false;
                    break;
                }
                bytes.append(char(hi * 16 + lo));
            }
        }
        if (ok)
            return IniStore::Value::fromBytes(bytes);
    }
    return IniStore::Value::fromText(unescape(raw));
}

QString formatValue(const IniStore::Value& v) {
    switch (v.type) {
    case IniStore::Number:
        return QStringLiteral("@dword:%1").arg(v.number, 8, 16, QLatin1Char('0'));
    case IniStore::Bytes: {
        QStringList parts;
        for (char b : v.bytes)
            parts << QStringLiteral("%1").arg(int(static_cast<unsigned char>(b)), 2, 16, QLatin1Char('0'));
        return QLatin1String("@hex:") + parts.join(QLatin1Char(','));
    }
    default:
        return escape(v.text, Kind::Value);
    }
}

int statusOf(QFileDevice::FileError error) {
    return error == QFileDevice::PermissionsError ? IniStore::AccessDenied : IniStore::IoFailed;
}

} // namespace

IniStore::IniStore(QString filePath) : path_(std::move(filePath)) {}

int IniStore::load() {
    preamble_.clear();
    sections_.clear();
    error_.clear();
    loadFailed_ = false;
    QFile file(path_);
    if (!file.exists())
        return Ok;
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        loadFailed_ = true;
        return statusOf(file.error());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error_ = file.errorString();
        loadFailed_ = true;
        return statusOf(file.error());
    }
    parse(bytes);
    return Ok;
}

void IniStore::parse(const QByteArray& bytes) {
    preamble_.clear();
    sections_.clear();
    QString text = TextCodec::decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<Line>* target = &preamble_;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        Line entry;
        entry.raw = line;
        if (line.startsWith(QLatin1Char('['))) {
            // A section header: "[" name "]" with "]" escaped inside the name.
            qsizetype close = -1;
            for (qsizetype i = 1; i < line.size(); ++i) {
                if (line.at(i) == QLatin1Char('\\'))
                    ++i;
                else if (line.at(i) == QLatin1Char(']')) {
                    close = i;
                    break;
                }
            }
            if (close > 0) {
                const QString name = unescape(line, 1, close);
                Section* s = find(name);
                if (!s) {
                    sections_.append(Section{name, {}});
                    s = &sections_.last();
                }
                target = &s->lines;
                continue;
            }
        }
        const bool comment =
            line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
        const qsizetype eq = comment ? -1 : nameEnd(line);
        if (eq >= 0) {
            entry.isValue = true;
            entry.name = unescape(line, 0, eq);
            entry.value = parseValue(line.mid(eq + 1));
        }
        target->append(entry);
    }
}

QByteArray IniStore::serialize() const {
    QString out;
    auto emitLines = [&out](const QList<Line>& lines) {
        for (const Line& l : lines) {
            if (l.isValue)
                out += escape(l.name, Kind::Name) + QLatin1Char('=') + formatValue(l.value);
            else
                out += l.raw;
            out += QLatin1Char('\n');
        }
    };
    emitLines(preamble_);
    for (const Section& s : sections_) {
        out += QLatin1Char('[') + escape(s.name, Kind::Section) + QLatin1String("]\n");
        emitLines(s.lines);
    }
    return TextCodec::encode(out);
}

int IniStore::save() {
    error_.clear();
    if (loadFailed_) {
        error_ = QStringLiteral("the file could not be read, so it is not replaced");
        return IoFailed;
    }
    const AtomicFile::Result written = AtomicFile::write(path_, serialize(), AtomicFile::kPrivateMode);
    if (!written.ok) {
        error_ = written.error;
        return statusOf(written.fileError);
    }
    return Ok;
}

IniStore::Section* IniStore::find(const QString& section) {
    for (Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniStore::Section* IniStore::find(const QString& section) const {
    for (const Section& s : sections_)
        if (s.name.compare(section, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool IniStore::hasSection(const QString& section) const {
    return find(section) != nullptr;
}

std::optional<IniStore::Value> IniStore::value(const QString& section, const QString& name) const {
    if (const Section* s = find(section))
        for (const Line& l : s->lines)
            if (l.isValue && l.name.compare(name, Qt::CaseInsensitive) == 0)
                return l.value;
    return std::nullopt;
}

void IniStore::createSection(const QString& section) {
    if (!find(section))
        sections_.append(Section{section, {}});
}

void IniStore::setValue(const QString& section, const QString& name, const Value& value) {
    createSection(section);
    Section* s = find(section);
    for (Line& l : s->lines) {
        if (l.isValue && l.name.compare(name, Qt::CaseInsensitive) == 0) {
            l.value = value;
            return;
        }
    }
    Line line;
    line.isValue = true;
    line.name = name;
    line.value = value;
    // Keep trailing blank lines and comments after the values.
    qsizetype at = s->lines.size();
    while (at > 0 && !s->lines.at(at - 1).isValue && s->lines.at(at - 1).raw.isEmpty())
        --at;
    s->lines.insert(at, line);
}

bool IniStore::removeValue(const QString& section, const QString& name) {
    Section* s = find(section);
    if (!s)
        return false;
    for (qsizetype i = 0; i < s->lines.size(); ++i) {
        if (s->lines.at(i).isValue && s->lines.at(i).name.compare(name, Qt::CaseInsensitive) == 0) {
            s->lines.removeAt(i);
            return true;
        }
    }
    return false;
}

bool IniStore::removeSection(const QString& section) {
    for (qsizetype i = 0; i < sections_.size(); ++i) {
        if (sections_.at(i).name.compare(section, Qt::CaseInsensitive) == 0) {
            sections_.removeAt(i);
            return true;
        }
    }
    return false;
}

QStringList IniStore::sections() const {
    QStringList out;
    for (const Section& s : sections_)
        out << s.name;
    return out;
}

QStringList IniStore::valueNames(const QString& section) const {
    QStringList out;
    if (const Section* s = find(section))
        for (const Line& l : s->lines)
            if (l.isValue)
                out << l.name;
    return out;
}
