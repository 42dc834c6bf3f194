/*
 * Checks how Shell turns typed web addresses into URLs: http is added only when no scheme is
 * given, and file, javascript, ftp and empty input are refused. Opening goes through an opener
 * installed with setOpener, which here records each URL. MsgBox::show answers from the
 * ScriptedMessageBoxes script and records each question asked.
 */
#include "platform/Shell.h"
#include "ScriptedMessageBoxes.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

TEST(Shell, WebAddressesGetHttpOnlyWithoutScheme) {
    struct Case {
        const char* in;
        const char* out; // empty: refused
    } cases[] = {
        {"www.example.com", "http://www.example.com"},
        {"example.com:8080/x", "http://example.com:8080/x"},
        {"https://example.com/a", "https://example.com/a"},
        {"HTTP://example.com", "http://example.com"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shell::webAddressToUrl(c.in).toString(), QString(c.out)) << c.in;
}

TEST(Shell, OpensThroughTheInstalledOpener) {
    QList<QUrl> opened;
    Shell::setOpener([&](const QUrl& u) {
        opened.append(u);
        return true;
    });
    EXPECT_TRUE(Shell::openWebAddress("www.example.com"));
    // A refused address returns false before it reaches the opener, which is why exactly one URL
    // is recorded.
    EXPECT_FALSE(Shell::openWebAddress("file:///etc/passwd"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].host(), "www.example.com");
}

TEST(MessageBoxSeam, ScriptAnswersAndDefaultsApply) {
    ScriptedMessageBoxes boxes;
    boxes.answers = {MsgBox::vbIgnore};
    EXPECT_EQ(MsgBox::show("Permission Denied", MsgBox::vbAbortRetryIgnore, "T"), MsgBox::vbIgnore);
    // The single scripted answer is already used up, so this box falls back to its second default
    // button, No.
    EXPECT_EQ(MsgBox::show("Sure?", MsgBox::vbYesNo | MsgBox::vbDefaultButton2), MsgBox::vbNo);
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(boxes.asked[0].title, "T");
    EXPECT_EQ(boxes.asked[1].buttons(), MsgBox::vbYesNo);
}
