#include "core/SetFileParser.h"

#include "core/SecretStore.h"
#include "core/SetFileIO.h"
#include "core/VbError.h"
#include "core/modGeneralSetText.h"

#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

VbError typeMismatch() {
    return VbError(13, QStringLiteral("Type mismatch"));
}
VbError overflow() {
    return VbError(6, QStringLiteral("Overflow"));
}

int toInt16(double value) {
    if (!std::isfinite(value))
        throw overflow();
    const double rounded = std::nearbyint(value); // the default rounding mode: halves to even
    if (rounded < -32768.0 || rounded > 32767.0)
        throw overflow();
    return static_cast<int>(rounded);
}

bool isBlank(QChar c) {
    return c == ' ' || c == '\t';
}

// Reads "[sign] digits [. digits] [E|D [sign] digits]" from the start of s. Gives the
// number in C form (empty when nothing numeric leads) and how many characters it took.
struct Lead {
    QString number;
    qsizetype consumed = 0;
};

Lead leadingNumber(const QString& s) {
    Lead out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto digit = [&](qsizetype k) { return k < n && s[k].unicode() >= '0' && s[k].unicode() <= '9'; };
    if (i < n && (s[i] == '+' || s[i] == '-'))
        out.number += s[i++];
    qsizetype digits = 0;
    while (digit(i)) {
        out.number += s[i++];
        ++digits;
    }
    if (i < n && s[i] == '.') {
        out.number += s[i++];
        while (digit(i)) {
            out.number += s[i++];
            ++digits;
        }
    }
    if (digits == 0)
        return {};
    if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        QString exp = QStringLiteral("e");
        qsizetype j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            exp += s[j++];
        const qsizetype first = j;
        while (digit(j))
            exp += s[j++];
        if (j > first) {
            out.number += exp;
            i = j;
        }
    }
    out.consumed = i;
    return out;
}

// The whole text as a number, or nothing.
bool wholeNumber(const QString& core, double& value) {
    const Lead lead = leadingNumber(core);
    if (lead.number.isEmpty() || lead.consumed != core.size())
        return false;
    value = lead.number.toDouble();
    return true;
}

QString trimSpacesAndTabs(const QString& value) {
    qsizetype a = 0;
    qsizetype b = value.size();
    while (a < b && isBlank(value[a]))
        ++a;
    while (b > a && isBlank(value[b - 1]))
        --b;
    return value.mid(a, b - a);
}

// Reads the keys of one section with their context in the error text.
class SectionReader {
public:
    SectionReader(QString section, QString tag) : text_(std::move(section)), tag_(std::move(tag)) {}

    QString text(const char* key) const { return modGeneral::ExtractItem(text_, QLatin1String(key)); }
    int number(const char* key) const { return convert(key, &SetValues::number); }
    bool flag(const char* key) const { return convert(key, &SetValues::flag); }
    int integer(const char* key) const { return convert(key, &SetValues::integer); }
    bool boolean(const char* key) const { return convert(key, &SetValues::boolean); }
    // The clear password; one that cannot be opened here is empty, and its stored form goes
    // to `locked` (emptied otherwise), so that it can be kept as it is.
    QString password(const char* key, int legacyForms, QString& locked) const {
        const QString stored = text(key);
        locked.clear();
        try {
            return SecretStore::recover(stored, legacyForms);
        } catch (const VbError&) {
            locked = stored;
            return {};
        }
    }

private:
    template <typename T> T convert(const char* key, T (*how)(const QString&)) const {
        const QString value = text(key);
        try {
            return how(value);
        } catch (const VbError& e) {
            throw VbError(e.number(), QStringLiteral("%1: %2=\"%3\" in <%4>")
                                          .arg(e.description(), QLatin1String(key),
                                               SetText::flattenValue(value).left(80), tag_));
        }
    }

    QString text_;
    QString tag_;
};

// The text between the first opening and the last closing tag line; a missing tag is an error.
QString strictSection(const QString& text, const QString& name) {
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const QString close = QStringLiteral("</") + name + QLatin1Char('>');
    const qsizetype a = SetText::indexOfTagLine(text, open);
    const qsizetype z = SetText::lastIndexOfTagLine(text, close);
    if (a < 0 || z < 0 || z < a + open.size())
        throw VbError(
            5, QStringLiteral("Invalid procedure call or argument: the set file has no complete %1%2 section")
                   .arg(open, close));
    return text.mid(a + open.size(), z - a - open.size());
}

void readTimeStamp(const SectionReader& r, TimeStampSettings& ts) {
    ts.Accurancy = r.integer("Accurancy");
    ts.TimeStampFormat = r.text("TimeStampFormat");
    ts.FormatIndex = r.integer("FormatIndex");
    ts.DeleteBackups = r.integer("DeleteBackups");
    ts.KeepVersions = r.integer("KeepVersions");
}

// The timestamp keys of a set that does not use timestamps: whatever the file holds,
// without failing on a missing or malformed value (the editor shows them).
void readTimeStampLeniently(const QString& text, TimeStampSettings& ts) {
    const QString section = CutSection(text, QStringLiteral("<TIMESTAMP>"), QStringLiteral("</TIMESTAMP>"));
    if (section.isEmpty())
        return;
    auto lenient = [&](const char* key, int fallback) {
        try {
            return SetValues::integer(modGeneral::ExtractItem(section, QLatin1String(key)));
        } catch (const VbError&) {
            return fallback;
        }
    };
    ts.Accurancy = lenient("Accurancy", ts.Accurancy);
    ts.TimeStampFormat = modGeneral::ExtractItem(section, QStringLiteral("TimeStampFormat"));
    ts.FormatIndex = lenient("FormatIndex", ts.FormatIndex);
    ts.DeleteBackups = lenient("DeleteBackups", ts.DeleteBackups);
    ts.KeepVersions = lenient("KeepVersions", ts.KeepVersions);
}

} // namespace

namespace SetValues {

int number(const QString& value) {
    QString compact;
    compact.reserve(value.size());
    for (QChar c : value)
        if (!isBlank(c) && c != '\n' && c != '\r')
            compact += c;
    const Lead lead = leadingNumber(compact);
    if (lead.number.isEmpty())
        return 0;
    return toInt16(lead.number.toDouble());
}

bool flag(const QString& value) {
    return number(value) != 0;
}

int integer(const QString& value) {
    double v = 0;
    if (!wholeNumber(trimSpacesAndTabs(value), v))
        throw typeMismatch();
    return toInt16(v);
}

bool boolean(const QString& value) {
    const QString core = trimSpacesAndTabs(value);
    if (core.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (core.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    double v = 0;
    if (!wholeNumber(core, v))
        throw typeMismatch();
    return v != 0.0;
}

} // namespace SetValues

QStringList SplitLines(const QString& section) {
    if (section.isEmpty())
        return {};
    return section.split(kCrLf);
}

ParsedSet ParseSetText(const QString& text, const RunDestination& runState) {
    ParsedSet p;
    BackupSet& s = p.set;
    s.ActiveDestination = runState;

    p.files = SplitLines(CutSection(text, QStringLiteral("<FILES>"), QStringLiteral("</FILES>")));

    const SectionReader stats(CutSection(text, QStringLiteral("<STATS>"), QStringLiteral("</STATS>")),
                              QStringLiteral("STATS"));
    s.Ran = stats.flag("Ran");
    s.ArchiveCount = stats.number("ArchiveCount");
    s.CurrentDestination = stats.integer("CurrentDestination");

    const SectionReader general(CutSection(text, QStringLiteral("<GENERAL>"), QStringLiteral("</GENERAL>")),
                                QStringLiteral("GENERAL"));
    s.ItemName = general.text("ItemName");
    if (!SetFileIO::isValidSetName(s.ItemName))
        throw VbError(
            52, QStringLiteral("Bad file name or number: the set's ItemName \"%1\" cannot be a file name")
                    .arg(SetText::flattenValue(s.ItemName)));
    s.ItemType = general.number("ItemType");
    s.Exclude = general.text("Exclude");
    s.Include = general.text("Include");
    s.ExcludeFolders = general.flag("ExcludeFolders");
    s.Destination = general.number("Destination");
    s.LastFolder = general.text("LastFolder");
    s.BackupType = general.number("BackupType");
    s.UseTimeStamp = general.flag("UseTimeStamp");
    s.Compression = general.number("Compression");
    s.ProtectData = general.number("ProtectData");
    s.BFPassword = general.password("BFPassword", SecretStore::Clear, s.BFPasswordLocked);
    s.ZIPName = general.text("ZIPName");
    s.Quality = general.text("Quality");
    s.Schedule.Scheduler = general.boolean("Scheduler");
    s.Incremental = false; // BackupType is the switch runs use
    s.DestCount = general.integer("DestCount");
    s.RotationType = general.integer("RotationType");

    if (!s.Exclude.isEmpty()) {
        for (const QString& pattern : s.Exclude.split(QLatin1Char(';')))
            p.excludes << SetText::trimBlanks(pattern);
    }

    if (s.UseTimeStamp)
        readTimeStamp(
            SectionReader(strictSection(text, QStringLiteral("TIMESTAMP")), QStringLiteral("TIMESTAMP")),
            s.TimeStamp);
    else
        readTimeStampLeniently(text, s.TimeStamp);

    p.schedulerSection = strictSection(text, QStringLiteral("SCHEDULER"));
    const SectionReader sched(p.schedulerSection, QStringLiteral("SCHEDULER"));
    s.Schedule.StartDate = sched.text("StartDate");
    s.Schedule.StartTime = sched.text("StartTime");
    s.Schedule.Repeat = sched.boolean("Repeat");
    s.Schedule.SAccurancy = sched.integer("SAccurancy");
    s.Schedule.Period = sched.text("Period");
    s.Schedule.RunOnStart = sched.boolean("RunOnStart");
    s.Schedule.RunOnEnd = sched.boolean("RunOnEnd");

    if (s.DestCount < 0 || s.DestCount > kMaxDestinations)
        throw VbError(9,
                      QStringLiteral("Subscript out of range: DestCount=%1 in <GENERAL> (a set holds 0 to %2 "
                                     "destinations)")
                          .arg(s.DestCount)
                          .arg(kMaxDestinations));
    for (int n = 1; n <= s.DestCount; ++n) {
        const QString tag = QStringLiteral("DEST%1").arg(n);
        const QString block = strictSection(text, tag);
        const SectionReader dest(block, tag);
        DestinationSlot& slot = s.Destinations[static_cast<size_t>(n)];
        const QString type = dest.text("Type");
        if (block.trimmed().isEmpty()) {
            // A block with its two tags only: the writer's form of an empty slot.
            slot.Type = 0;
        } else if (type == QLatin1String("1")) {
            slot.Type = 1;
            slot.LocalFolder = dest.text("LocalFolder");
        } else if (type == QLatin1String("2")) {
            slot.Type = 2;
            slot.FTPHost = dest.text("FTPHost");
            slot.FTPPort = dest.text("FTPPort");
            slot.FTPUser = dest.text("FTPUser");
            slot.FTPPass = dest.password("FTPPass", SecretStore::ScrambledOrClear, slot.FTPPassLocked);
            slot.FTPFolder = dest.text("FTPFolder");
            slot.FTPPassive = dest.boolean("FTPPassive");
        } else if (type == QLatin1String("3")) {
            slot.Type = 3;
            slot.EmailID = dest.text("EmailID");
            slot.Subject = dest.text("Subject");
            slot.Body = dest.text("Body");
        } else {
            throw VbError(13,
                          QStringLiteral("Type mismatch: destination %1 has the unknown type \"%2\" in <%3>")
                              .arg(n)
                              .arg(SetText::flattenValue(type).left(20), tag));
        }
    }

    p.versions = SplitLines(CutSection(text, QStringLiteral("<VERSIONS>"), QStringLiteral("</VERSIONS>")));
    s.InvalidFile = false;
    return p;
}
