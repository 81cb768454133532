// The image combo box: a delegate draws the list's items, paintEvent the
// closed box.
#include <QAbstractItemView>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "controls/img_combo_box.h"
#include "platform/ui/image_list.h"

namespace vesora {

namespace {

// Routes the popup list through the combo's DrawItem, so the layout of an item is written once for
// list and closed box. The image list is asked for on each call, so one set later takes effect
// without a new delegate.
class ImageItemDelegate final : public QStyledItemDelegate {
public:
    explicit ImageItemDelegate(TImgComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!combo_->GetImageList()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        combo_->DrawItem(*painter, index.row(), option.rect, option.state & QStyle::State_Selected);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Only the height is replaced. A 16-pixel image gives a 19-pixel row: DrawItem starts it 1
        // pixel down, which leaves 2 below.
        if (ui::ImageList* list = combo_->GetImageList()) size.setHeight(list->Height() + 3);
        return size;
    }

private:
    TImgComboBox* combo_;
};

}  // namespace

TImgComboBox::TImgComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new ImageItemDelegate(this));
}

void TImgComboBox::SetImageList(ui::ImageList* list) {
    imageList_ = list;
    // Row heights depend on the list, so the view must drop its old layout. The list is not owned
    // here and must stay alive while it is set.
    view()->reset();
    update();
}

void TImgComboBox::DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) {
    if (OnDrawItem) {
        OnDrawItem(painter, index, rect, selected);
        return;
    }
    const QPalette& pal = palette();
    // Filled before the index check, so a box with no current item (-1) still gets its background.
    painter.fillRect(rect, selected ? pal.highlight() : pal.base());
    if (index < 0) return;
    const int imageWidth = imageList_ ? imageList_->Width() : 0;
    if (imageList_) imageList_->Draw(painter, rect.left() + 2, rect.top() + 1, index);
    painter.setPen(selected ? pal.highlightedText().color() : pal.text().color());
    const int textHeight = painter.fontMetrics().height();
    // With a 19-pixel row and 14-pixel text the offset is (19 - 14 - 1) / 2 = 2.
    const int top = rect.top() + (rect.height() - textHeight - 1) / 2;
    painter.drawText(QRect(rect.left() + imageWidth + 5, top, rect.width() - imageWidth - 5, textHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, itemText(index));
}

void TImgComboBox::paintEvent(QPaintEvent* event) {
    if (!imageList_) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Text and icon are emptied because DrawItem paints the item itself, inside the edit field.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    DrawItem(painter, currentIndex(), field, false);
}

}  // namespace vesora
