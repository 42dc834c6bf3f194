/*
 * Tests modErrHandler's ErrorIn, which turns the current error from Err() into a report of CR
 * LF-ended lines, stores it as the error's description and as LastReport, and returns it. The
 * helper raise sets the error fields as a trap would find them. padded rebuilds the dash padding
 * of the call-stack line, and lines splits a report into its lines. The cases fix the exact
 * template, the forms of the number line, a number range that gets no report, how argument values
 * are shown or hidden, lost and preserved errors, and errors taken from caught exceptions.
 */
#include "core/VbError.h"
#include "core/modErrHandler.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSize>
#include <QStringList>
#include <QSysInfo>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace modErrHandler;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

void raise(qint32 number, const QString& description, const QString& source = QStringLiteral("Brevant")) {
    // Err() holds shared state across tests, so clearing it first keeps a help file, line or DLL
    // error from an earlier case out of the report.
    Err().clear();
    Err().number = number;
    Err().description = description;
    Err().source = source;
}

// Call-stack lines are padded with dashes to 100 characters: a 30-character line gets 70 dashes,
// and longer lines are left alone.
QString padded(QString line) {
    if (line.size() < 100)
        line += QString(100 - line.size(), '-');
    return line;
}

// A report ends with CR LF, so split leaves an empty last element. It is checked and then removed,
// so that index i is report line i.
QStringList lines(const QString& report) {
    QStringList l = report.split(kCrLf);
    EXPECT_EQ(l.last(), QString()) << "a report ends with CR LF";
    l.removeLast();
    return l;
}

} // namespace

TEST(ErrorReport, FillsTheTemplateWordForWord) {
    // A fixed clock makes the Time field predictable; it is printed month first with a two-digit
    // year, so 7 March 2024 becomes 03/07/24.
    Clock::setFixed(QDateTime(QDate(2024, 3, 7), QTime(14, 5, 9)));
    raise(5, QStringLiteral("Invalid procedure call or argument"));
    const QString report = ErrorIn(QStringLiteral("frmMain.Form_Load"));

    const QString app = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // Header lines end with a space before CR LF, except Description. The number 5 is shown in
    // decimal, in &H hex, and as offsets from vbObjectError (0x80040000, by the second case below)
    // and from ERRMAP_APP_FIRST (0x8004144E, by the first case).
    const QString expected =
        QStringLiteral("Invalid procedure call or argument \r\n") +
        QStringLiteral("  Time='03/07/24 14:05:09' App='%1:%2.%3.%4' ADO-version='?' Computer='%5' \r\n")
            .arg(app)
            .arg(BREVANT_VERSION_MAJOR)
            .arg(BREVANT_VERSION_MINOR)
            .arg(BREVANT_VERSION_REVISION)
            .arg(QSysInfo::machineHostName()) +
        QStringLiteral("  Method: frmMain.Form_Load \r\n") +
        QStringLiteral(
            "  Number: 5 = &H5 = vbObjectError + 2147221509 = ERRMAP_APP_FIRST + 2147216311 \r\n") +
        QStringLiteral("  Source: Brevant \r\n") +
        QStringLiteral("  Description: Invalid procedure call or argument\r\n") +
        padded(QStringLiteral("  Call Stack: frmMain.Form_Load() ")) + kCrLf;
    EXPECT_EQ(report, expected);

    // The current error keeps its number and now carries the report.
    EXPECT_EQ(Err().number, 5);
    // The number is kept, while the source is replaced by the handler's own name.
    EXPECT_EQ(Err().source, "DuziZUZ.ErrorIn");
    EXPECT_EQ(Err().description, report);
    EXPECT_EQ(LastReport(), report);
}

TEST(ErrorReport, NumberLineForms) {
    struct Case {
        qint32 number;
        const char* line;
    } cases[] = {
        {static_cast<qint32>(0x8004144E),
         "  Number: -2147216306 = &H8004144E = vbObjectError + 5198 = ERRMAP_APP_FIRST + 0 = ERR_GENERAL"},
        {static_cast<qint32>(0x80040000) + 1001,
         "  Number: -2147220503 = &H800403E9 = vbObjectError + 1001 = ERRMAP_APP_FIRST - 4197 "},
        {-1, "  Number: -1 = &HFFFFFFFF = vbObjectError + 2147221503 = ERRMAP_APP_FIRST + 2147216305 "},
        {76, "  Number: 76 = &H4C = vbObjectError + 2147221580 = ERRMAP_APP_FIRST + 2147216382 "},
    };
    for (const auto& c : cases) {
        raise(c.number, QStringLiteral("x"));
        const QStringList l = lines(ErrorIn(QStringLiteral("m.p")));
        ASSERT_GE(l.size(), 4);
        EXPECT_EQ(l[3], QString::fromLatin1(c.line)) << c.number;
    }
}

TEST(ErrorReport, MappedRangeGetsNoReport) {
    // Numbers from 0x80041065 to 0x8004144D get no report: ErrorIn returns empty text, every error
    // field is left as it was, and LastReport stays empty. Both ends of the range are pinned by
    // 0x80041064 below and 0x8004144E above.
    for (quint32 n : {0x80041065u, 0x80041200u, 0x8004144Du}) {
        raise(static_cast<qint32>(n), QStringLiteral("Mapped"), QStringLiteral("Deep.Source"));
        EXPECT_EQ(ErrorIn(QStringLiteral("m.p(a)"), {1}), QString());
        EXPECT_EQ(Err().number, static_cast<qint32>(n));
        EXPECT_EQ(Err().description, "Mapped");
        EXPECT_EQ(Err().source, "Deep.Source");
        EXPECT_EQ(LastReport(), QString());
    }
    // Just outside the range a report is built.
    raise(static_cast<qint32>(0x80041064u), QStringLiteral("Below"));
    EXPECT_FALSE(ErrorIn(QStringLiteral("m.p")).isEmpty());
}

TEST(ErrorReport, CallLineAndLongValues) {
    const QString text38(38, 'a');
    const QString text39(39, 'b');
    raise(5, QStringLiteral("d"));
    // Parameter names are taken from the parentheses and paired with the values in order. The
    // 38-character string is quoted inline. The 39-character one and the one with a line break
    // show as {Text}, and their values follow the call line under "Value Of", with continuation
    // lines indented by six spaces.
    const QString report = ErrorIn(QStringLiteral("modGeneral.SaveProject(ProjectName,strData,Extra)"),
                                   {text38, text39, QStringLiteral("one\r\ntwo")});
    const QStringList l = lines(report);
    const qsizetype call =
        l.indexOf(padded(QStringLiteral("  Call Stack: modGeneral.SaveProject(ProjectName='") + text38 +
                         QStringLiteral("', strData={Text}, Extra={Text}) ")));
    ASSERT_GE(call, 0) << report.toStdString();
    // A call line of 100 characters or more is not padded.
    EXPECT_GE(l[call].size(), 100);
    const QStringList tail = l.mid(call + 1);
    const QStringList expected = {
        QStringLiteral("    Value Of strData:"),
        QStringLiteral("      '") + text39 + '\'',
        QStringLiteral("    Value Of Extra:"),
        QStringLiteral("      'one"),
        QStringLiteral("      two'"),
    };
    EXPECT_EQ(tail, expected);
}

TEST(ErrorReport, ValueTexts) {
    QObject object;
    struct Case {
        QVariant value;
        const char* text;
    } cases[] = {
        {QVariant(), ""},
        {QVariant::fromValue(EmptyValue{}), "{Empty}"},
        {QVariant::fromValue(NullValue{}), "{Null}"},
        {QVariant(true), "True"},
        {QVariant(false), "False"},
        {QVariant(-12), "-12"},
        {QVariant(qint64(5000000000)), "5000000000"},
        {QVariant(1.5), "1.5"},
        {QVariant(QStringLiteral("x")), "'x'"},
        {QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))), "'02/01/2024 03:04:05'"},
        {QVariant(QVariantList{1, 2}), "{Array}"},
        {QVariant(QStringList{"a"}), "{Array}"},
        {QVariant(QByteArray("ab")), "{Array}"},
        {QVariant::fromValue(&object), "{QObject}"},
        {QVariant(QSize(1, 2)), "{?}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(ErrorReport, PasswordsAndSetTextsShowOnlyTheirLength) {
    raise(5, QStringLiteral("d"));
    // Parameters named Password or strPWD and values wrapped in Secret show only their length:
    // "s3cret!" is 7, and "[GENERAL]" (9) plus CR LF (2) plus "Password=abc" (12) make 23.
    const QString report =
        ErrorIn(QStringLiteral("m.Login(Username,Password,strPWD,strData)"),
                {QStringLiteral("bob"), QStringLiteral("s3cret!"), QStringLiteral("hunter2"),
                 QVariant::fromValue(Secret{QStringLiteral("[GENERAL]\r\nPassword=abc")})});
    EXPECT_FALSE(report.contains(QLatin1String("s3cret")));
    EXPECT_FALSE(report.contains(QLatin1String("hunter2")));
    EXPECT_FALSE(report.contains(QLatin1String("abc")));
    EXPECT_TRUE(
        report.contains(QLatin1String("Username='bob', Password={Hidden: 7 characters}, "
                                      "strPWD={Hidden: 7 characters}, strData={Hidden: 23 characters})")))
        << report.toStdString();
}

TEST(ErrorReport, PlaceholdersInsideValuesStayText) {
    // Description text that looks like template fields is copied as it is, into both the first
    // line and the Description line.
    raise(5, QStringLiteral("bad %Time% and %nl% and 100%"));
    const QStringList l = lines(ErrorIn(QStringLiteral("m.p")));
    EXPECT_EQ(l[0], "bad %Time% and %nl% and 100% ");
    EXPECT_EQ(l[5], "  Description: bad %Time% and %nl% and 100%");
}

TEST(ErrorReport, LostErrorInformation) {
    Err().clear();
    // With number 0 the report opens with the lost-information notice, and the error is given
    // ERR_GENERAL.
    const QString report = ErrorIn(QStringLiteral("m.p"));
    EXPECT_TRUE(
        report.startsWith(QLatin1String("ErrorIn: Error information was lost. To fix: call ErrPreserve "
                                        "before doing anything in error handler. \r\n")));
    EXPECT_TRUE(report.contains(QLatin1String("= ERR_GENERAL\r\n")));
    EXPECT_EQ(Err().number, ERR_GENERAL);
}

TEST(ErrorReport, SystemErrorLineAndLineNumber) {
    raise(53, QStringLiteral("File not found"));
    Err().lastDllError = 2;
    Err().line = 12;
    QStringList l = lines(ErrorIn(QStringLiteral("m.p(a)"), {7}));
    EXPECT_EQ(l[6], "  API Error: (2) No such file or directory");
    EXPECT_EQ(l[7], padded(QStringLiteral("  Call Stack: m.p(a=7)  at Line 12 ")));

    raise(53, QStringLiteral("File not found"));
    Err().lastDllError = 203;
    l = lines(ErrorIn(QStringLiteral("m.p")));
    EXPECT_TRUE(l[6].startsWith(QLatin1String("  Call Stack: ")));
}

TEST(ErrorReport, ReportFromBelowIsCarriedUp) {
    raise(9, QStringLiteral("Subscript out of range"));
    // The outer call finds the inner report already in the description, so it adds only its own
    // call-stack line instead of a second header.
    const QString inner = ErrorIn(QStringLiteral("modGeneral.Inner(x)"), {1});
    // The caller's trap gets the error as it left the inner procedure.
    const QString outer = ErrorIn(QStringLiteral("frmMain.Outer"));
    EXPECT_EQ(outer, inner + padded(QStringLiteral("  Call Stack: frmMain.Outer() ")) + kCrLf);
    EXPECT_EQ(Err().number, 9);
}

TEST(ErrorReport, PreserveRestoreAndMustStop) {
    raise(11, QStringLiteral("Division by zero"));
    Err().helpFile = QStringLiteral("help.chm");
    Err().helpContext = 42;
    // Besides answering false, ErrMustStop saves the error, including its help file and context,
    // and ErrorIn falls back to that copy when Err() has been cleared.
    EXPECT_FALSE(ErrMustStop());
    Err().clear(); // something in the trap wiped the error: the preserved one is reported
    const QString report = ErrorIn(QStringLiteral("m.p"));
    EXPECT_TRUE(report.startsWith(QLatin1String("Division by zero \r\n")));
    EXPECT_EQ(Err().number, 11);
    EXPECT_EQ(Err().helpFile, "help.chm");
    EXPECT_EQ(Err().helpContext, 42);

    // Without the report flag nothing is built and the error stays as it was.
    raise(13, QStringLiteral("Type mismatch"));
    EXPECT_EQ(ErrorIn(QStringLiteral("m.p"), {}, 1), QString());
    EXPECT_EQ(Err().description, "Type mismatch");
}

TEST(ErrorReport, CaughtExceptionsFillTheCurrentError) {
    try {
        throw VbError(76, QStringLiteral("Path not found"), QStringLiteral("modGeneral"));
    } catch (...) {
        // A VbError passes its number and description on, while any other exception gets number 5
        // with its message as the description.
        ErrorInCaught(QStringLiteral("m.p"));
    }
    EXPECT_EQ(Err().number, 76);
    EXPECT_TRUE(Err().description.startsWith(QLatin1String("Path not found \r\n")));

    try {
        throw std::runtime_error("boom");
    } catch (...) {
        ErrorInCaught(QStringLiteral("m.p"));
    }
    EXPECT_EQ(Err().number, 5);
    EXPECT_TRUE(Err().description.contains(QLatin1String("  Description: boom\r\n")));
}
