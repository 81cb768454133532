// The small controls: the repeating button, the gradient panel, the combo
// stepper, the label that enables its control, the image combo and the
// notification-area icon.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <set>

#include "controls/combo_up_dn.h"
#include "controls/glyphs.h"
#include "controls/gradient.h"
#include "controls/img_combo_box.h"
#include "controls/label_qel.h"
#include "controls/notify_icon.h"
#include "controls/rep_button.h"
#include "controls/shader.h"
#include "platform/ui/image_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

using ui::testing::Fakes;

class RepButtonTest : public ui::testing::UiTest {};

TEST_F(RepButtonTest, HeldForASecondRepeatsAfterThePausesAndClicksOnRelease) {
    const struct {
        bool repeat;
        int clicks;
    } cases[] = {{true, 14}, {false, 1}};  // 400, 450, .. 1000 ms, then the release
    for (const auto& c : cases) {
        tRepButton button;
        button.fRepeticion = c.repeat;
        button.setToolTip("Mes siguiente");
        button.show();
        int clicks = 0;
        QObject::connect(&button, &QToolButton::clicked, [&] { ++clicks; });
        QTest::mousePress(&button, Qt::LeftButton);
        // At 399 ms the button is one millisecond short of its first repeat, so no click may have
        // come yet. A repeating button also hides its tooltip while held, whereas the plain one
        // keeps it.
        Fakes().Clock.Advance(399);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(button.toolTip().isEmpty(), c.repeat);
        // 399 + 601 brings the clock to exactly 1000 ms, so the tick due at 1000 still counts: 13
        // ticks from 400 to 1000 in steps of 50, and the release adds the 14th click.
        Fakes().Clock.Advance(601);
        QTest::mouseRelease(&button, Qt::LeftButton);
        EXPECT_EQ(clicks, c.clicks) << c.repeat;
        EXPECT_EQ(button.toolTip(), "Mes siguiente");
        Fakes().Clock.Advance(1000);
        EXPECT_EQ(clicks, c.clicks) << "no repetition after the release";
    }
}

TEST_F(RepButtonTest, RepetitionStopsWhenTheMouseLeavesTheButton) {
    tRepButton button;
    button.fRepeticion = true;
    button.resize(30, 20);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QToolButton::clicked, [&] { ++clicks; });
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // 450 ms covers the ticks at 400 and 450, hence two clicks.
    Fakes().Clock.Advance(450);
    EXPECT_EQ(clicks, 2);
    // Only the down state is cleared; no release event is sent. Were the repetition still running,
    // the next 500 ms would add ten clicks, at 500 to 950.
    button.setDown(false);  // dragged off the button
    Fakes().Clock.Advance(500);
    EXPECT_EQ(clicks, 2);
}

// The colour a band of 128 should have, written straight from the rule.
ui::Rgb ExpectedBand(ui::Rgb from, ui::Rgb to, int k) {
    // The division is done in floating point and the product rounded once, a tie going to the even
    // number in the default rounding mode. From 0 to 255 at k = 64 the product is 127.5, which
    // gives 128. As k stops at 127, the last band stays just short of the target colour.
    auto channel = [k](int a, int b) { return a + static_cast<int>(std::nearbyint(k * ((b - a) / 128.0))); };
    return {channel(from.R, to.R), channel(from.G, to.G), channel(from.B, to.B)};
}

QImage Render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    // Magenta marks what the widget leaves unpainted, so a gap shows up as a wrong colour instead
    // of leftover memory.
    image.fill(Qt::magenta);
    widget.render(&image);
    return image;
}

TEST(GradientTest, AlwaysOneHundredAndTwentyEightBandsCoveringTheRectangle) {
    const ui::Rgb from{0, 0, 255};
    const ui::Rgb to{255, 255, 0};
    const auto bands = GradientBands(from, to, false, {0, 0, 40, 256});
    ASSERT_EQ(bands.size(), 128u);
    // Height 256: band k starts at row 2k and runs 3 rows; the next band
    // covers its last row, so row y ends up in band y / 2.
    std::vector<ui::Rgb> rows(256);
    for (const GradientBand& band : bands) {
        EXPECT_EQ(band.Rect.Left, 0);
        EXPECT_EQ(band.Rect.Right, 40);
        // Bands are applied in list order and a later one overwrites the rows it shares with the
        // one before, just as painting them in turn would.
        for (int y = band.Rect.Top; y < band.Rect.Bottom; ++y) rows[static_cast<size_t>(y)] = band.Color;
    }
    for (int y = 0; y < 256; ++y) EXPECT_EQ(rows[static_cast<size_t>(y)], ExpectedBand(from, to, y / 2)) << y;
    // The last band starts at row 254, and three full rows would end at 257, so it has to be
    // clipped to the rectangle.
    EXPECT_EQ(bands.back().Rect.Bottom, 256);

    // With true the bands run from left to right. Here 128 bands share 50 pixels, so many fall on
    // the same columns; the count must hold all the same, and no band may reach outside 10 to 60.
    const auto narrow = GradientBands(from, to, true, {10, 0, 60, 5});  // fewer pixels than bands
    ASSERT_EQ(narrow.size(), 128u);
    for (const GradientBand& band : narrow) {
        EXPECT_GE(band.Rect.Left, 10);
        EXPECT_LE(band.Rect.Right, 60);
    }
}

TEST(ShaderTest, StepsDoNotChangeThePainting) {
    TShader shader;
    // Without a frame the gradient fills the whole widget, so the rendered pixels hold band
    // colours alone.
    shader.setFrameStyle(QFrame::NoFrame);
    shader.resize(64, 300);
    shader.SetFromColor(QColor(250, 240, 200));
    shader.SetToColor(QColor(20, 60, 140));
    shader.SetSteps(20);
    const QImage twenty = Render(shader);
    shader.SetSteps(500);
    EXPECT_EQ(shader.Steps(), 500);
    // The step count is stored and read back but has no effect on the drawing: 20 and 500 steps
    // must give identical pixels.
    EXPECT_EQ(Render(shader), twenty);
    std::set<QRgb> colours;
    for (int y = 0; y < 300; ++y) colours.insert(twenty.pixel(30, y));
    // Red falls by 230 over 128 bands, about 1.8 a band, so rounding cannot make two neighbours
    // equal and the number of distinct colours is the number of bands.
    EXPECT_EQ(colours.size(), 128u);
    EXPECT_EQ(shader.Version(), "1.2.1.1");
    // The setter accepts a value and drops it; the version reads the same afterwards.
    shader.SetVersion("9");
    EXPECT_EQ(shader.Version(), "1.2.1.1");
}

TEST(ShaderTest, MirroredGradientSplitsAtTheMiddleAndNoneMeansNoGradient) {
    TShader shader;
    shader.setFrameStyle(QFrame::NoFrame);
    shader.resize(257, 20);
    shader.SetDirection(true);
    shader.SetFromColor(Qt::white);
    shader.SetToColor(QColor(0, 0, 128));
    shader.SetFromColorMirror(QColor(0, 0, 128));
    shader.SetToColorMirror(Qt::red);
    const QImage image = Render(shader);
    // The left half holds pixels 0 to 127, one for each band, and the mirrored half starts afresh
    // with its band 0 at pixel 128.
    const int middle = 128;  // (257 - 0) div 2
    EXPECT_EQ(QColor(image.pixel(0, 10)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(middle, 10)), QColor(0, 0, 128));
    // Pixel 127 shows band 127 of white to (0, 0, 128). Red is 255 - 253 = 2 and blue is 255 - 126
    // = 129, so the colour is close to the end colour but not equal to it.
    EXPECT_EQ(QColor(image.pixel(middle - 1, 10)),
              ui::ToQColor(ExpectedBand(ui::colors::White, ui::colors::Navy, 127)));
    EXPECT_EQ(QColor(image.pixel(256, 10)), ui::ToQColor(ExpectedBand(ui::colors::Navy, ui::colors::Red, 127)));

    // An invalid colour stands for none. The mirror colours are still set, yet pixel 200 in the
    // right half must show the window colour too: a missing start colour turns off both halves.
    shader.SetFromColor(QColor());
    QPalette palette = shader.palette();
    palette.setColor(QPalette::Window, QColor(1, 2, 3));
    shader.setPalette(palette);
    shader.setAutoFillBackground(true);
    const QImage plain = Render(shader);
    EXPECT_EQ(QColor(plain.pixel(0, 10)), QColor(1, 2, 3));
    EXPECT_EQ(QColor(plain.pixel(200, 10)), QColor(1, 2, 3));
}

TEST(ShaderTest, ColourSchemes) {
    TShader shader;
    shader.SetComponentStyle(4);
    EXPECT_EQ(shader.FromColor(), QColor(0xE9, 0xF1, 0xFA));
    EXPECT_EQ(shader.ToColorMirror(), QColor(0xE7, 0xF2, 0xFF));
    // The same shader goes from one scheme to the next, so a scheme has to replace what the last
    // one left, including setting the mirror start colour to invalid.
    shader.SetComponentStyle(7);
    EXPECT_EQ(shader.FromColor(), QColor(Qt::white));
    EXPECT_EQ(shader.ToColor(), QColor(0xF2, 0xF0, 0xE3));
    EXPECT_FALSE(shader.FromColorMirror().isValid());
    shader.SetComponentStyle(8);
    EXPECT_EQ(shader.FromColor(), QColor(Qt::white));
}

class ComboUpDnTest : public ui::testing::UiTest {};

TEST_F(ComboUpDnTest, StepsWithinTheItemsAndClicksOnlyOnAChange) {
    // Down moves to higher indexes and Up to lower ones, and both ends hold. With nothing selected
    // (-1), Down takes the first item while Up leaves the combo empty.
    const struct {
        int start;
        tComboUpDn::Button button;
        int expected;
    } cases[] = {
        {-1, tComboUpDn::Button::Down, 0}, {0, tComboUpDn::Button::Down, 1},  {2, tComboUpDn::Button::Down, 2},
        {0, tComboUpDn::Button::Up, 0},    {2, tComboUpDn::Button::Up, 1},    {-1, tComboUpDn::Button::Up, -1},
    };
    for (const auto& c : cases) {
        QWidget form;
        QComboBox combo(&form);
        combo.addItems({"Tous", "Famille", "Travail"});
        combo.setCurrentIndex(c.start);
        tComboUpDn stepper(&form);
        EXPECT_FALSE(stepper.isEnabled());
        stepper.SetAssociate(&combo);
        EXPECT_TRUE(stepper.isEnabled());
        form.show();
        // Qt does not emit activated when code sets the index, so the stepper has to raise it
        // itself. The spy must see one signal for 0 to 1, and none for 2 staying at 2.
        QSignalSpy clicks(&combo, &QComboBox::activated);
        stepper.Click(c.button);
        EXPECT_EQ(combo.currentIndex(), c.expected);
        EXPECT_EQ(clicks.count(), c.expected == c.start ? 0 : 1);
        // The stepper keeps no position of its own; the combo's current index is the only state
        // that moves.
        EXPECT_EQ(stepper.Position(), 0);
    }
}

TEST_F(ComboUpDnTest, PlacesItselfBesideTheComboAndIgnoresADisabledOne) {
    QWidget form;
    QComboBox combo(&form);
    combo.setGeometry(10, 20, 120, 24);
    combo.addItems({"a", "b"});
    tComboUpDn stepper(&form);
    stepper.SetAssociate(&combo);
    form.show();
    // The combo ends at x = 10 + 120 = 130, and the stepper sits 2 pixels further right, with the
    // same top and height.
    EXPECT_EQ(stepper.geometry().topLeft(), QPoint(132, 20));
    EXPECT_EQ(stepper.height(), 24);
    combo.setEnabled(false);
    // Adding items to an empty combo selects index 0, so a Down that got through would show as
    // index 1.
    stepper.Click(tComboUpDn::Button::Down);
    EXPECT_EQ(combo.currentIndex(), 0);
}

// A lookup list of names as a dataset cursor sees it.
class FakeLookup : public TLookupComboLink {
public:
    std::vector<std::string> rows{"Alice", "Bruno", "Chloé"};
    int at = 0;
    // The end flags are raised by a move that fails, not by arriving at the last or first row.
    // From row 1, Next goes to row 2 with eof still false; a second Next stays on row 2 and sets
    // it.
    bool eof = false;
    bool bof = false;
    std::string text;
    QWidget control;
    std::vector<std::string> clicks;

    QWidget* Control() const override { return const_cast<QWidget*>(&control); }
    std::string Text() const override { return text; }
    bool ListActive() const override { return true; }
    std::string ListFieldText() const override { return rows[static_cast<size_t>(at)]; }
    // Comparing as QString makes the case folding work for accented letters as well. When nothing
    // matches, the cursor stays where it was.
    bool LocateListText(const std::string& t) override {
        for (size_t i = 0; i < rows.size(); ++i) {
            if (QString::fromStdString(rows[i]).compare(QString::fromStdString(t), Qt::CaseInsensitive) == 0) {
                at = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    void First() override { at = 0; eof = bof = false; }
    void Next() override {
        bof = false;
        if (at + 1 < static_cast<int>(rows.size())) ++at; else eof = true;
    }
    void Prior() override {
        eof = false;
        if (at > 0) --at; else bof = true;
    }
    bool Eof() const override { return eof; }
    bool Bof() const override { return bof; }
    // The text changes only here, from the row under the cursor, and every call is logged even if
    // the text stays the same, so a needless click would be noticed.
    void TakeKeyValueAndClick() override {
        text = rows[static_cast<size_t>(at)];
        clicks.push_back(text);
    }
};

TEST_F(ComboUpDnTest, StepsALookupComboThroughItsList) {
    FakeLookup lookup;
    lookup.control.show();
    tComboUpDn stepper;
    stepper.SetAssociate(&lookup);
    stepper.Click(tComboUpDn::Button::Up);  // empty text: nothing
    EXPECT_TRUE(lookup.clicks.empty());
    stepper.Click(tComboUpDn::Button::Down);
    EXPECT_EQ(lookup.text, "Alice");
    // The cursor stands on the last row while the text names row 1 in another case. The stepper
    // must find its place from the text: Down from Bruno gives Chloé, whereas starting from the
    // cursor it would have nowhere to go.
    lookup.at = 2;  // the list moved elsewhere meanwhile
    lookup.text = "bruno";
    stepper.Click(tComboUpDn::Button::Down);
    EXPECT_EQ(lookup.text, "Chloé");
    stepper.Click(tComboUpDn::Button::Up);
    EXPECT_EQ(lookup.text, "Bruno");
    EXPECT_EQ(lookup.clicks, (std::vector<std::string>{"Alice", "Chloé", "Bruno"}));
}

TEST(LabelQelTest, EnablingTheLabelEnablesItsFocusControl) {
    QWidget form;
    tLabelQel label("&Montant", &form);
    QLineEdit edit(&form);
    label.SetFocusControl(&edit);
    form.show();
    // The label and the edit are siblings, so Qt itself would not pass this on; the label has to
    // do it.
    label.setEnabled(false);
    EXPECT_FALSE(edit.isEnabled());
    label.setEnabled(true);
    EXPECT_TRUE(edit.isEnabled());
    // Qt hands a parent's disabling down to its children, so the label's state changes here
    // without a call to its own setEnabled. Once the form is enabled again, no explicit disable
    // may be left on the edit.
    form.setEnabled(false);  // the window, not the label, changed
    form.setEnabled(true);
    EXPECT_TRUE(edit.isEnabled());
}

TEST(ImgComboBoxTest, DrawsImageNBeforeItemN) {
    ui::ImageList images(16, 16);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (const QColor& c : colours) {
        QPixmap p(16, 16);
        p.fill(c);
        images.Add(p);
    }
    TImgComboBox combo;
    combo.addItems({"rouge", "vert", "bleu"});
    combo.SetImageList(&images);
    // The row height is the 16 pixels of the image plus 3.
    EXPECT_EQ(combo.itemDelegate()->sizeHint(QStyleOptionViewItem(), combo.model()->index(0, 0)).height(), 19);
    for (int i = 0; i < 3; ++i) {
        // The canvas is not filled first, so the background pixel checked below has to come from
        // DrawItem.
        QImage canvas(120, 19, QImage::Format_RGB32);
        QPainter painter(&canvas);
        combo.DrawItem(painter, i, QRect(0, 0, 120, 19), false);
        painter.end();
        // The image is drawn with its corner at (2, 1), and adding 8 both ways lands in its
        // middle. Pixel (1, 1) lies just left of it and shows the plain background.
        EXPECT_EQ(QColor(canvas.pixel(2 + 8, 1 + 8)), colours[i]) << i;
        EXPECT_EQ(QColor(canvas.pixel(1, 1)), combo.palette().base().color());
    }
    // -2 is neither an item nor Qt's "no selection" index, so the value 2 proves that the handler
    // ran.
    int drawn = -2;
    combo.OnDrawItem = [&](QPainter&, int index, const QRect&, bool) { drawn = index; };
    QImage canvas(120, 19, QImage::Format_RGB32);
    QPainter painter(&canvas);
    combo.DrawItem(painter, 2, QRect(0, 0, 120, 19), true);
    EXPECT_EQ(drawn, 2);
}

class NotifyIconTest : public ui::testing::UiTest {};

QIcon Colored(const QColor& colour) {
    QPixmap p(16, 16);
    p.fill(colour);
    return QIcon(p);
}

QRgb CentreOf(const QIcon& icon) { return icon.pixmap(16, 16).toImage().pixel(8, 8); }

TEST_F(NotifyIconTest, ShowsTheIconOrTheImageOfIconIndex) {
    ui::ImageList images(16, 16);
    for (QColor c : {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan}) images.Add(Colored(c).pixmap(16, 16));
    tNotifyIcon icon;
    auto* tray = Fakes().Tray.LastIcon();
    ASSERT_NE(tray, nullptr);
    icon.SetVisible(true);  // no picture yet: cannot be shown
    EXPECT_FALSE(icon.Visible());
    EXPECT_TRUE(tray->Calls.empty());

    icon.SetIcon(Colored(Qt::magenta));
    icon.SetVisible(true);
    EXPECT_TRUE(tray->Shown);
    EXPECT_EQ(CentreOf(tray->Icon), QColor(Qt::magenta).rgb());
    icon.SetImages(&images);
    // The index counts from 1: 3 picks blue, the third image added, where counting from 0 would
    // give yellow.
    icon.SetIconIndex(3);
    EXPECT_EQ(CentreOf(tray->Icon), QColor(Qt::blue).rgb());
    icon.SetVisible(false);
    EXPECT_FALSE(tray->Shown);
    // Showing adds the icon, the two changes made while it is visible modify it, and hiding
    // deletes it. The refused first attempt and the icon set while hidden leave no entry.
    EXPECT_EQ(tray->Calls, (std::vector<std::string>{"Add", "Modify", "Modify", "Delete"}));
}

TEST_F(NotifyIconTest, TipIsCutToSixtyThreeCharacters) {
    tNotifyIcon icon;
    icon.SetIcon(Colored(Qt::red));
    std::string long_text;
    // Each é takes two bytes in UTF-8, so the text has 70 characters but 140 bytes. The cut must
    // count characters; at 63 bytes it would split a letter.
    for (int i = 0; i < 70; ++i) long_text += "é";
    icon.SetHintText(long_text);
    icon.SetVisible(true);
    EXPECT_EQ(QString::fromStdString(Fakes().Tray.LastIcon()->Tip).size(), 63);
    // Only the tray's copy is shortened; the property gives back the full text.
    EXPECT_EQ(icon.HintText(), long_text);
}

TEST_F(NotifyIconTest, MouseMessagesReachTheirEvents) {
    tNotifyIcon icon;
    std::vector<std::string> log;
    icon.OnMouseMove = [&](tNotifyIcon*) { log.push_back("move"); };
    icon.OnLMouseDown = [&](tNotifyIcon*) { log.push_back("down"); };
    icon.OnLMouseUp = [&](tNotifyIcon*) { log.push_back("up"); };
    icon.OnDblClick = [&](tNotifyIcon*) { log.push_back("double"); };
    icon.OnRMouseDown = [&](tNotifyIcon* sender) { log.push_back(sender == &icon ? "right" : "?"); };
    auto* tray = Fakes().Tray.LastIcon();
    // Seven messages give five log entries: 0x205 and 0x1234 raise none of these events and must
    // be passed over quietly.
    for (int message : {0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x1234}) tray->Send(message);
    EXPECT_EQ(log, (std::vector<std::string>{"move", "down", "up", "double", "right"}));
}

TEST_F(NotifyIconTest, RightClickOpensThePopupMenuAtTheCursor) {
    tNotifyIcon icon;
    bool rightEvent = false;
    icon.OnRMouseDown = [&](tNotifyIcon*) { rightEvent = true; };
    QMenu menu;
    menu.addAction("Ouvrir");
    icon.PopupMenu = &menu;
    Fakes().Screens.SetCursorPos(QPoint(300, 200));
    // This is the message that raised OnRMouseDown in the test above. With a popup menu set, the
    // menu opens in place of the event. It must open without waiting to be closed, or Send would
    // not return for the checks below.
    Fakes().Tray.LastIcon()->Send(0x204);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), QPoint(300, 200));
    EXPECT_FALSE(rightEvent);
    menu.close();
}

}  // namespace
}  // namespace vesora
