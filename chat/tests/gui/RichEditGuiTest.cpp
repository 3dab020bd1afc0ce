// The rich-text controls on a real X display: picture codes shown as pictures and read
// back as codes, the read limit, message fonts, detected links and what a click on one
// opens, the message editor's picture shortcut and format commands, and the message
// view's header lines and links.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "chat/controls/MsgEdit.h"
#include "chat/controls/RichMsgView.h"
#include "chat/tests/gui/ControlsTestSupport.h"
#include "platform/ShellExecute.h"
#include "platform/Text.h"
#include "platform/tests/support/TestSupport.h"

namespace {

using namespace ChatControlsTest;
using TestSupport::WaitUntil;

// Gives each test a freshly loaded picture list. A picture's index in the list is also its code's
// index, so the tests depend on both having the same count; if they differ, the assertion in SetUp
// keeps the test body from running.
class RichEditGuiTest : public testing::Test {
protected:
    void SetUp() override
    {
        LoadChatPictures(pictures);
        ASSERT_EQ(pictures.GetImageCount(), kSmileyCount);
    }
    // Controls receive a pointer to this list. As a fixture member it outlives the controls that
    // the tests create as locals.
    CImageList pictures;
};

// What the control holds: its text with each picture as "[n]".
std::string Shown(const CRichEditCtrlEx& edit)
{
    std::string out;
    const QString text = edit.document()->toPlainText();
    for (int i = 0; i < text.size(); ++i) {
        // Qt keeps an inline image as one U+FFFC character, and a character's index in the plain
        // text equals its document position. That is why i can be passed to PictureAt directly.
        if (text[i] == QChar::ObjectReplacementCharacter)
            out += "[" + std::to_string(edit.PictureAt(i)) + "]";
        else
            out += Platform::FromQString(QString(text[i]));
    }
    return out;
}

// The middle of character `position`, in viewport coordinates.
QPoint CharPoint(const QTextEdit& edit, int position)
{
    QTextCursor c(edit.document());
    c.setPosition(position);
    // cursorRect gives the caret's place at the left edge of the character, in viewport
    // coordinates. Three pixels to the right lies inside the character itself, and the result must
    // be sent to viewport(), not to the edit.
    const QRect r = edit.cursorRect(c);
    return QPoint(r.left() + 3, r.center().y());
}

TEST_F(RichEditGuiTest, PictureCodesBecomePicturesAndReadBackTheSame)
{
    const struct {
        const char* name;
        const char* text;
        const char* shown;
    } cases[] = {
        {"two codes between text", "hi/:)/:-/x", "hi[14][1]x"},
        {"a slash that begins no code", "a/b/:Dc", "a/b[13]c"},
        {"a code's prefix stays text", "/:-", "/:-"},
        {"longer codes", "/<Y1>/<OK>/<11>", "[33][46][49]"},
        {"a slash at the end", "x/", "x/"},
        {"two-byte text", "你好/:P", "你好[12]"},
    };
    // Each case goes both ways: codes turn into pictures on insertion, and reading back must give
    // the original text byte for byte. In "hi/:)/:-/x" the second code itself ends in a slash, so
    // that slash must not be taken as the start of another code.
    for (const auto& c : cases) {
        CRichEditCtrlEx edit;
        edit.SetPictureList(&pictures);
        edit.InsertTextWithSmileys(c.text);
        EXPECT_EQ(Shown(edit), c.shown) << c.name;
        EXPECT_EQ(edit.GetTextWithSmileys(), c.text) << c.name;
    }
    // The lookup wants one whole code and returns its picture index, or -1 for an unknown or empty
    // string.
    EXPECT_EQ(FindSmileyCode("/:-/"), 1);
    EXPECT_EQ(FindSmileyCode("/:-X"), 7);
    EXPECT_EQ(FindSmileyCode("/<Y3>"), -1);
    EXPECT_EQ(FindSmileyCode(""), -1);

    // The picture is the list's image over the control's background.
    CRichEditCtrlEx edit;
    edit.SetPictureList(&pictures);
    edit.InsertSmiley(14);
    const QTextCursor at(edit.document()->findBlock(0));
    // The picture is the only content, so the first fragment of the first block is the image. The
    // name in its format is the key under which the document stores the drawn image.
    const QImage drawn = edit.document()->resource(QTextDocument::ImageResource,
                                                   QUrl(at.block().begin().fragment().charFormat().toImageFormat().name()))
                             .value<QImage>();
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.size(), QSize(24, 24));
    EXPECT_EQ(drawn.pixel(0, 0), edit.viewport()->palette().color(QPalette::Base).rgb()); // a magenta corner
    // A pixel inside the picture must come through unchanged, while the corner above takes the
    // background colour.
    EXPECT_EQ(drawn.pixel(12, 4), pictures.Image(14).pixel(12, 4));
}

TEST_F(RichEditGuiTest, ReadsAtMost2047CharactersPlusThePicturesCodes)
{
    CRichEditCtrlEx edit;
    edit.SetPictureList(&pictures);
    // The document holds 1 + 3000 + 1 = 3002 characters. The first 2047 are the picture and 2046
    // letters; the other 954 letters are dropped, but the last picture still gives "/:D".
    const std::string longText(3000, 'a');
    edit.InsertTextWithSmileys(("/:)" + longText + "/:D").c_str());
    // The picture counts as one of the 2047 characters; the one past the cut still adds
    // its code.
    EXPECT_EQ(edit.GetTextWithSmileys(), "/:)" + std::string(2046, 'a') + "/:D");

    CRichEditCtrlEx lines;
    // The line break becomes a paragraph break in the document and must come back as "\r\n", not
    // as a bare "\n".
    lines.InsertTextWithSmileys("ab\r\ncd");
    EXPECT_EQ(lines.GetTextWithSmileys(), "ab\r\ncd");
}

TEST_F(RichEditGuiTest, MessageTextTakesTheMessageFontOnlyWithSizeAndFace)
{
    CRichEditCtrlEx edit;
    CHARFORMAT current;
    current.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR;
    current.SetFace("Liberation Serif");
    current.yHeight = 200;
    current.crTextColor = RGB(10, 20, 30);
    edit.SetDefaultCharFormat(current);

    ImMsg plain;
    plain.text = "plain ";
    // A size of 0 makes the whole message font count as unset, so the face given below is ignored
    // too and the text takes the control's default format.
    plain.font.size = 0;
    plain.font.face = "Liberation Sans";
    edit.AppendMessageText(plain);
    ImMsg styled;
    styled.text = "styled";
    styled.font = ImFont{"Liberation Sans", 14, RGB(0, 128, 0), 1 | 4};
    edit.AppendMessageText(styled);

    // "plain " fills positions 0 to 5 and "styled" starts at 6, so this selection lies in the
    // first message and (7, 8) in the second.
    edit.SetSel(1, 2);
    const CHARFORMAT first = edit.GetSelectionCharFormat();
    EXPECT_STREQ(first.szFaceName, "Liberation Serif");
    EXPECT_EQ(first.yHeight, 200);
    EXPECT_EQ(first.crTextColor, RGB(10, 20, 30));
    edit.SetSel(7, 8);
    const CHARFORMAT second = edit.GetSelectionCharFormat();
    EXPECT_STREQ(second.szFaceName, "Liberation Sans");
    // Message fonts are in points and CHARFORMAT heights in twips, 20 to the point: 14 * 20 = 280.
    EXPECT_EQ(second.yHeight, 280);
    EXPECT_EQ(second.crTextColor, RGB(0, 128, 0));
    // The mask includes italic so that the comparison also proves it is absent: effects 1 | 4 mean
    // bold and underline.
    EXPECT_EQ(second.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE), CFE_BOLD | CFE_UNDERLINE);
}

TEST_F(RichEditGuiTest, ClickOpensOnlyWebLinksThroughTheBrowser)
{
    // Collects the addresses that would be opened, so it has to exist before the first click.
    Platform::BrowserOpenCapture browser;
    CRichMsgView view;
    view.resize(600, 200);
    view.show();
    view.SetAutoURLDetect(TRUE);
    const std::string web = "http://example.com/a?b=1";
    const std::string file = "file:///etc/passwd";
    const std::string script = "javascript:alert(1)";
    const std::string text = "see " + web + " or " + file + " or " + script + " or /usr/bin/xterm";
    view.AppendText(text);
    ASSERT_TRUE(WaitUntil([&] { return view.isVisible(); }));

    // Byte offsets from find() serve as document positions only because the text is plain ASCII on
    // one line. With two-byte characters they would drift apart.
    const int webAt = static_cast<int>(text.find(web));
    const int fileAt = static_cast<int>(text.find(file));
    EXPECT_EQ(view.LinkTextAt(webAt + 2), web);
    // The file address is detected as a link like the web one; it is refused only when something
    // tries to open it.
    EXPECT_EQ(view.LinkTextAt(fileAt + 2), file);
    EXPECT_EQ(view.LinkTextAt(1), "");

    // Other buttons over a link, and clicks on the file link, the script text and the
    // path, open nothing.
    Click(view.viewport(), CharPoint(view, webAt + 2), Qt::RightButton);
    for (const std::string& target : {file, script, std::string("/usr/bin/xterm")})
        Click(view.viewport(), CharPoint(view, static_cast<int>(text.find(target)) + 2));
    // Checked before the web link is clicked, so an address opened by one of the earlier clicks
    // can't be mistaken for that one.
    EXPECT_TRUE(browser.Urls().empty());
    Click(view.viewport(), CharPoint(view, webAt + 2));
    EXPECT_EQ(browser.Urls(), std::vector<std::string>{web});

    EXPECT_FALSE(view.OpenDetectedLink(script));
    EXPECT_TRUE(view.OpenDetectedLink("www.example.com"));
    EXPECT_EQ(browser.Urls().back(), "http://www.example.com");
}

TEST_F(RichEditGuiTest, EditorTurnsACodeIntoItsPictureAsItsLastCharacterIsTyped)
{
    CMsgEdit edit;
    edit.SetPictureList(&pictures);
    edit.show();
    Type(&edit, "ab/:");
    EXPECT_EQ(Shown(edit), "ab/:");
    // This key completes "/:)", and the three characters are replaced by the single picture 14.
    Type(&edit, ")");
    EXPECT_EQ(Shown(edit), "ab[14]");
    // The space inside "/: )" breaks the code, so it stays text even though all its characters are
    // there. "/<OK" still lacks its last character and waits for the '>' typed next.
    Type(&edit, " /: )x/<OK");
    EXPECT_EQ(Shown(edit), "ab[14] /: )x/<OK");
    Type(&edit, ">");
    EXPECT_EQ(Shown(edit), "ab[14] /: )x[46]");
    EXPECT_EQ(edit.GetTextWithSmileys(), "ab/:) /: )x/<OK>");
}

TEST_F(RichEditGuiTest, EditorKeepsOneFormatSetByTheBarAndTheColourMenu)
{
    RecordingWindow window;
    CMsgEdit edit;
    CFormatBar bar;
    // The editor is the bar's owner, so button commands and format notifications go to it. The
    // next line gives the editor the bar in return.
    bar.Create(nullptr, edit.GetSafeHwnd());
    edit.SetFormatBar(&bar);
    edit.InsertTextWithSmileys("text");

    bar.Button(CFormatBar::kBold)->click(); // checks it and sends the command
    bar.Button(CFormatBar::kUnderline)->click();
    Platform::SendMessage(edit.GetSafeHwnd(), WM_COMMAND, 1003, 0); // dark yellow
    CHARFORMAT size;
    size.dwMask = CFM_SIZE;
    // 180 twips are the 9 points expected from GetMessageFormat below.
    size.yHeight = 180;
    bar.Notify(FN_SETFORMAT, &size);

    edit.SetSel(1, 2); // the existing text took the format too
    ImFont font;
    edit.GetMessageFormat(font);
    EXPECT_EQ(font.effects, 1 | 4);
    EXPECT_EQ(font.colour, RGB(128, 128, 0));
    EXPECT_EQ(font.size, 9);
    // The bar shows what the editor answers.
    bar.Button(CFormatBar::kBold)->setChecked(false);
    // The Bold button was just unchecked with setChecked, which emits no clicked signal, so the
    // editor still has bold on. The sync has to ask the editor and correct the button.
    bar.SyncToView();
    EXPECT_TRUE(bar.Button(CFormatBar::kBold)->isChecked());
    EXPECT_FALSE(bar.Button(CFormatBar::kItalic)->isChecked());
    EXPECT_EQ(bar.SizeBox().currentText(), "9");

    // A picture command inserts that picture at the caret.
    edit.SetPictureList(&pictures);
    // Puts the caret after the four letters of "text", so the picture takes position 4 and the "!"
    // typed later position 5. That is the character the selection (5, 6) examines.
    edit.SetSel(4, 4);
    Platform::SendMessage(edit.GetSafeHwnd(), WM_COMMAND, 10000 + 21, 0);
    // Text typed after a picture keeps the editor's one format.
    Type(&edit, "!");
    EXPECT_EQ(edit.GetTextWithSmileys(), "text/<L>!");
    edit.SetSel(5, 6);
    ImFont after;
    edit.GetMessageFormat(after);
    EXPECT_EQ(after.effects, 1 | 4);
    EXPECT_EQ(after.colour, RGB(128, 128, 0));
    EXPECT_EQ(after.size, 9);

    // The context menu greys cut and copy without a selection.
    edit.SetSel(0, 0);
    SendMouse(edit.viewport(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::RightButton);
    ASSERT_NE(edit.ContextMenu(), nullptr);
    const QList<QAction*> actions = edit.ContextMenu()->actions();
    // The checks below address the entries by index, so the count is asserted first to keep the
    // list accesses within range.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(Platform::FromQString(actions[0]->text()), "剪切(&T)");
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[3]->isEnabled());
    edit.ContextMenu()->close();
}

TEST_F(RichEditGuiTest, ViewWritesHeadersAndKeepsItsLinksApart)
{
    RecordingWindow owner;
    CRichMsgView view;
    view.SetOwner(owner.GetSafeHwnd());
    view.SetPictureList(&pictures);
    // No show() follows, so the view must already be visible when Create returns. The last
    // argument is the control id that comes back as idFrom in the link notifications.
    ASSERT_TRUE(view.Create(0x10000000, QRect(100, 100, 500, 300), nullptr, 1007));
    ASSERT_TRUE(view.isVisible());

    ImMsg message;
    message.flags = 1;
    message.contact = ContactKey{4242, ""};
    message.time = 3600 * 5 + 60 * 6 + 7;
    message.text = "你好\r\n第二行/:)";
    view.AppendMessage(message, RGB(0, 0, 255), "陌生人");
    const QString shown = view.document()->toPlainText();
    // Not in any contact list: the name given by the caller.
    EXPECT_TRUE(shown.startsWith(Platform::ToQString("陌生人 ("))) << shown.toStdString();
    EXPECT_EQ(view.ParagraphStartIndent(0), 0);
    // The header paragraph starts at the margin while the message body is indented by 200. The
    // body is found by searching for its text, as the header's length isn't fixed here.
    EXPECT_EQ(view.ParagraphStartIndent(shown.indexOf(Platform::ToQString("你好"))), 200);
    view.SetSel(1, 2);
    EXPECT_EQ(view.GetSelectionCharFormat().crTextColor, RGB(0, 0, 255));

    // Links after two-byte text and line breaks cover exactly their texts.
    view.AppendLink("接收文件", 1, 10);
    view.AppendText(" ");
    view.AppendLink("取消", 1, 11);
    view.AppendLink("取消", 1, 11); // the same code and value: not added twice
    ASSERT_EQ(view.Links().size(), 2u);
    // A link's start and end are document positions, not byte offsets: "接收文件" spans 4 positions
    // whatever its length in bytes. Counting bytes, or "\r\n" as two characters, would select the
    // wrong text.
    for (const auto& link : view.Links()) {
        QTextCursor c(view.document());
        c.setPosition(link.start);
        c.setPosition(link.end, QTextCursor::KeepAnchor);
        EXPECT_EQ(Platform::FromQString(c.selectedText()), link.text);
    }

    const auto clickLink = [&](int index) {
        // The link is looked up at the moment of the click, so the index refers to the current
        // list. One position past the start is inside even the two-character link.
        const auto& link = view.Links()[static_cast<std::size_t>(index)];
        Click(view.viewport(), CharPoint(view, link.start + 1));
    };
    clickLink(1);
    ASSERT_EQ(owner.notices.size(), 1u);
    // The notification carries the link's value in wParam and its code in the header. Here they
    // are 11 and 1, from the second AppendLink text.
    EXPECT_EQ(owner.notices[0].wParam, 11u);
    EXPECT_EQ(owner.notices[0].code, 1u);
    EXPECT_EQ(owner.notices[0].idFrom, 1007u);
    EXPECT_EQ(owner.notices[0].from, view.GetSafeHwnd());

    // Removing one leaves the other clickable; after ClearLinks nothing answers.
    const int firstStart = view.Links()[0].start;
    // Both starts are saved before the removal, because afterwards the list has no entry 1 to ask.
    const int secondStart = view.Links()[1].start;
    view.RemoveLink(1, 11);
    EXPECT_FALSE(view.HasLink(1, 11));
    EXPECT_TRUE(view.HasLink(1, 10));
    Click(view.viewport(), CharPoint(view, secondStart + 1));
    // Still one notice: a click where the removed link was sends nothing.
    EXPECT_EQ(owner.notices.size(), 1u);
    Click(view.viewport(), CharPoint(view, firstStart + 1));
    ASSERT_EQ(owner.notices.size(), 2u);
    EXPECT_EQ(owner.notices[1].wParam, 10u);
    view.ClearLinks();
    Click(view.viewport(), CharPoint(view, firstStart + 1));
    EXPECT_EQ(owner.notices.size(), 2u);
}

} // namespace
