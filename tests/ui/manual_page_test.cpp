// oskaren(1) against the window: every Chinese text the manual quotes is one the window shows,
// with an English gloss beside it where the page first names it, and the paragraph on malformed
// input says what the window does with it.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "res/texts.h"
#include "tests/ui/window_fixture.h"

namespace oskaren::test {
namespace {

std::string ReadManual() {
    std::ifstream file(OSKAREN_MANUAL_DIR "/oskaren.1");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool HasNonAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

struct Quote {
    std::string text;
    std::string nextLine;  // the source line after it, where its gloss goes
};

// The bold texts of the page with anything but ASCII in them: ".B text", or the first
// argument of ".BR text punctuation".
std::vector<Quote> ChineseQuotes(const std::string& manual) {
    std::vector<std::string> lines;
    std::istringstream in(manual);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::vector<Quote> quotes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string text;
        if (lines[i].rfind(".B ", 0) == 0) {
            text = lines[i].substr(3);
        } else if (lines[i].rfind(".BR ", 0) == 0) {
            text = lines[i].substr(4, lines[i].find(' ', 4) - 4);
        }
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
        if (HasNonAscii(text)) {
            quotes.push_back({text, i + 1 < lines.size() ? lines[i + 1] : ""});
        }
    }
    return quotes;
}

// The paragraph (between .PP, .SH or .TP lines) that contains needle.
std::string ParagraphWith(const std::string& manual, const std::string& needle) {
    const std::size_t at = manual.find(needle);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t start = 0;
    for (const char* mark : {"\n.PP\n", "\n.SH ", "\n.TP\n"}) {
        const std::size_t found = manual.rfind(mark, at);
        if (found != std::string::npos && found > start) {
            start = found;
        }
    }
    std::size_t end = manual.size();
    for (const char* mark : {"\n.PP\n", "\n.SH ", "\n.TP\n"}) {
        end = std::min(end, manual.find(mark, at));
    }
    return manual.substr(start, end - start);
}

class ManualPageTest : public WindowTest {
protected:
    // Clicks and keeps what the status line and the self-test line then show.
    void Press(int id) {
        Click(id);
        m_shown.insert(Status());
        m_shown.insert(Text(res::IDC_SELF_TEST_RESULT));
    }

    std::set<std::string> m_shown;
};

TEST_F(ManualPageTest, QuotesOnlyWhatTheWindowShowsEachWithAnEnglishGloss) {
    tools::GatewayOptions wrongAck;
    wrongAck.ackReply = {tools::WRONG_ACK};
    ASSERT_NE(AddGateway(1), nullptr);
    ASSERT_NE(AddGateway(2, wrongAck), nullptr);
    // Every outcome the window reports: each button's success and failure, and both boxes.
    Choose(res::IDC_COM_PORT, 2);
    Press(res::IDC_CONNECT);
    Press(res::IDC_DISCONNECT);
    Choose(res::IDC_COM_PORT, 1);
    Press(res::IDC_CONNECT);
    Press(res::IDC_SELF_TEST);
    Press(res::IDC_READ);
    Press(res::IDC_WRITE);
    Type(res::IDC_BTR0_A, "G1");
    Press(res::IDC_WRITE);
    Press(res::IDC_DISCONNECT);
    Press(res::IDC_READ);
    Press(res::IDC_SELF_TEST);
    Choose(res::IDC_COM_PORT, 0);
    Press(res::IDC_CONNECT);
    ASSERT_EQ(m_boxes.size(), 2u);
    for (const ShownBox& box : m_boxes) {
        m_shown.insert(box.text.substr(0, box.text.find('\n')));
    }
    for (const int button : {res::IDC_CONNECT, res::IDC_DISCONNECT, res::IDC_READ, res::IDC_WRITE,
                             res::IDC_DEFAULTS, res::IDC_SELF_TEST}) {
        m_shown.insert(Button(button)->text().toStdString());
    }

    const std::vector<Quote> quotes = ChineseQuotes(ReadManual());
    ASSERT_FALSE(quotes.empty());
    std::set<std::string> quoted;
    for (const Quote& quote : quotes) {
        SCOPED_TRACE(quote.text);
        EXPECT_TRUE(m_shown.count(quote.text)) << "the window never shows this";
        // Glossed where the page first names it; later mentions go without.
        if (quoted.insert(quote.text).second) {
            EXPECT_EQ(quote.nextLine.rfind('(', 0), 0u) << "no English gloss after it";
        }
    }
    // And the manual names every outcome the user meets.
    for (const std::string& shown : m_shown) {
        if (HasNonAscii(shown)) {
            EXPECT_TRUE(quoted.count(shown)) << shown << " is not in the manual";
        }
    }
}

TEST_F(ManualPageTest, SaysThatAMalformedFieldIsReportedAndNothingSent) {
    ServedGateway* gateway = AddGateway(1);
    ASSERT_NE(gateway, nullptr);
    Click(res::IDC_CONNECT);
    ASSERT_EQ(Status(), res::kStatusConnectOk);
    const std::size_t before = gateway->Exchanges().size();
    Type(res::IDC_CODE_A, "00 G0 00 01");

    Click(res::IDC_WRITE);

    ASSERT_EQ(m_boxes.size(), 1u);
    const std::string boxLine = m_boxes[0].text.substr(0, m_boxes[0].text.find('\n'));
    EXPECT_EQ(gateway->Exchanges().size(), before) << "the window sent the block";
    const std::string paragraph = ParagraphWith(ReadManual(), "malformed");
    ASSERT_FALSE(paragraph.empty());
    EXPECT_NE(paragraph.find(boxLine), std::string::npos) << paragraph;
    EXPECT_NE(paragraph.find(Status()), std::string::npos) << paragraph;
    EXPECT_NE(paragraph.find("nothing is sent"), std::string::npos) << paragraph;
    EXPECT_NE(paragraph.find("which group"), std::string::npos) << paragraph;
    EXPECT_EQ(paragraph.find("written as"), std::string::npos) << paragraph;
}

}  // namespace
}  // namespace oskaren::test
