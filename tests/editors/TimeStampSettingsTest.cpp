// The timestamp dialog without its widgets: the format samples and the hand-over of the
// caller's seven values.
#include "EditorTestSupport.h"

#include "core/modErrHandler.h"
#include "editors/TimeStampFormats.h"
#include "platform/Clock.h"

namespace {

// Fixture that restores the test identity and fixes the start-up date and time texts, so every
// format sample below is built from 7 March 2024, 09:05:33 and not from the clock.
class TimeStamps : public ::testing::Test {
protected:
    void SetUp() override {
        EditorTest::identity();
        // The text is read day first: the samples below show month 03 as March and day 07.
        StartupDateText = "07/03/2024";
        StartupTimeText = "09:05:33";
    }
};

TEST_F(TimeStamps, SamplesOnTheStartupDateAndTime) {
    // One row per accuracy, 0 to 3; the last entry of each row is the one a change of accuracy
    // selects. In "-yyyy_mm_dd-#-hh-" the "#" joins date and time and shows nothing:
    // "-2024_03_07-" plus "-09-" gives the hour row.
    const QStringList expected[] = {
        {"-2024_03-", "2024 March", "March 2024"},
        {"-2024_03_07-", "2024 March 07", "07 March 2024", "March 07, 2024"},
        {"-2024_03_07--09-"},
        {"-2024_03_07--09_05-", "2024 March 07 (09.05)", "07 March 2024 (09.05)", "March 07, 2024 (09.05)"},
    };
    frmTimeStampSettingsLogic d;
    d.Form_Load(TimeStampLabels{});
    for (int accuracy = 0; accuracy < 4; ++accuracy) {
        SCOPED_TRACE(accuracy);
        d.SelectAccuracy(accuracy);
        EXPECT_EQ(d.cmbTimestampFormat, expected[accuracy]);
        EXPECT_EQ(d.formatIndex, static_cast<int>(expected[accuracy].size()) - 1);
    }
    // Without a start-up date the clock's is taken.
    StartupDateText.clear();
    StartupTimeText.clear();
    // With both texts cleared, the clock is fixed at 31 December 2025, 23:59 so the fallback
    // sample is known.
    Clock::setFixed(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 0)));
    EXPECT_EQ(TimeStampFormats::Sample("mmmm dd, yyyy# (hh.mm)", TimeStampFormats::StartupDate(),
                                       TimeStampFormats::StartupTime()),
              "December 31, 2025 (23.59)");
    // Resets the clock so the fixed time does not reach later tests.
    Clock::reset();
}

TEST_F(TimeStamps, DesignValuesAndHandBack) {
    frmTimeStampSettingsLogic d;
    d.Form_Load(TimeStampLabels{});
    // Design values are accuracy 3 with its default index 3, keep-all delete option, a disabled
    // versions field holding 7; Ok then equals a default TimeStampLabels, so the label defaults
    // and the design values agree.
    EXPECT_EQ(d.cmbAccurancy, 3);
    EXPECT_EQ(d.formatIndex, 3);
    EXPECT_EQ(d.optRemoveVersions, 0);
    EXPECT_FALSE(d.versionsEnabled);
    EXPECT_EQ(d.txtVersions, "7");
    EXPECT_EQ(d.Ok(), TimeStampLabels{});

    d.SelectAccuracy(2);
    ASSERT_EQ(d.cmbTimestampFormat.size(), 1);
    TimeStampLabels out = d.Ok();
    EXPECT_EQ(out.lblTSAccurancy, "2");
    // Ok rebuilds lblTSFormat from the selected accuracy and index.
    EXPECT_EQ(out.lblTSFormat, "-yyyy_mm_dd-#-hh-");
    EXPECT_EQ(out.lblTSFormatIndex, "0");

    // A change of accuracy selects the new accuracy's default, not the entry chosen before.
    d.SelectAccuracy(1);
    d.SelectFormat(0);
    EXPECT_EQ(d.Ok().lblTSFormat, "-yyyy_mm_dd-");
    d.SelectAccuracy(0);
    EXPECT_EQ(d.Ok().lblTSFormat, "mmmm yyyy");
    d.SelectFormat(1);
    d.SelectAccuracy(0); // the same accuracy again changes nothing
    EXPECT_EQ(d.Ok().lblTSFormat, "yyyy mmmm");

    d.SelectDeleteOption(1);
    EXPECT_TRUE(d.versionsEnabled);
    // SetVersions reports whether the text was taken: digits pass, letters and a minus sign fail,
    // and a refused text leaves 12 in place, as Ok shows next.
    EXPECT_TRUE(d.SetVersions("12"));
    EXPECT_FALSE(d.SetVersions("abc"));
    EXPECT_FALSE(d.SetVersions("-3"));
    out = d.Ok();
    EXPECT_EQ(out.lblTSDelete, "1");
    EXPECT_EQ(out.lblTSDeleteParam0, "12");
    d.SelectDeleteOption(0);
    EXPECT_FALSE(d.versionsEnabled);
    out = d.Ok();
    EXPECT_EQ(out.lblTSDelete, "0");
    // Back on keep-all the field is disabled, but Ok still hands back the count typed before.
    EXPECT_EQ(out.lblTSDeleteParam0, "12");
}

// No lblTSFormat is given: the format comes from accuracy 1, index 2, the "07 March 2024" sample,
// which is "dd mmmm yyyy".
TEST_F(TimeStamps, LoadFromTheCallersValues) {
    TimeStampLabels in;
    in.lblTSAccurancy = "1";
    in.lblTSFormatIndex = "2";
    in.lblTSDelete = "2";
    in.lblTSDeleteParam0 = "3";
    in.lblTSDeleteParam1 = "14";
    in.lblTSDeleteParam2 = "1";
    frmTimeStampSettingsLogic d;
    d.Form_Load(in);
    const TimeStampLabels out = d.Ok();
    EXPECT_EQ(out.lblTSAccurancy, "1");
    EXPECT_EQ(out.lblTSFormat, "dd mmmm yyyy");
    EXPECT_EQ(out.lblTSFormatIndex, "2");
    EXPECT_EQ(out.lblTSDelete, "2"); // the hidden period option, handed back unseen
    // Delete option 2 enables the period fields even though the dialog shows no such option.
    EXPECT_TRUE(d.periodEnabled);
    EXPECT_EQ(out.lblTSDeleteParam0, "3");
    EXPECT_EQ(out.lblTSDeleteParam1, "14");
    EXPECT_EQ(out.lblTSDeleteParam2, "1");
}

TEST_F(TimeStamps, ALoadThatDoesNotFitStopsWhereItFails) {
    // Index 3 for the hour accuracy, which lists one entry: the rest keeps its design values.
    TimeStampLabels in;
    in.lblTSAccurancy = "2";
    in.lblTSFormatIndex = "3";
    in.lblTSDelete = "1";
    in.lblTSDeleteParam0 = "9";
    frmTimeStampSettingsLogic d;
    d.Form_Load(in);
    // The failure is reported under the form and method name, and Form_Load returns before the
    // delete fields are applied.
    EXPECT_TRUE(modErrHandler::LastReport().contains("frmTimeStampSettings.Form_Load"));
    const TimeStampLabels out = d.Ok();
    EXPECT_EQ(out.lblTSAccurancy, "2");
    // Accuracy 2 was applied before the index failed, so its default index 0 stands.
    EXPECT_EQ(out.lblTSFormatIndex, "0");
    EXPECT_EQ(out.lblTSDelete, "0");
    EXPECT_EQ(out.lblTSDeleteParam0, "7");

    // A delete value the options do not have selects none: keep all.
    TimeStampLabels other;
    // 5 matches none of the delete options.
    other.lblTSDelete = "5";
    frmTimeStampSettingsLogic e;
    e.Form_Load(other);
    EXPECT_EQ(e.Ok().lblTSDelete, "0");
}

} // namespace
