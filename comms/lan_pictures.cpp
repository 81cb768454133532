// The messaging windows' pictures and the grids that show them.
#include "comms/lan_pictures.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItem>

#include <algorithm>

#include "comms/lan_dialog_rules.h"
#include "controls/db_grid.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/control_hooks.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"

namespace vesora::lan {

namespace {

QPixmap Blank(int width, int height) {
    QPixmap picture(width, height);
    picture.fill(Qt::transparent);
    return picture;
}

// A person: head and shoulders in the colour, ringed for the station's own row.
QPixmap Person(QColor colour, bool own) {
    QPixmap picture = Blank(24, 22);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    if (own) {
        p.setPen(QPen(QColor(0x1e, 0x5a, 0xa8), 1.5));
        p.setBrush(QColor(0xdd, 0xe8, 0xf8));
        p.drawEllipse(QRectF(1.5, 0.5, 21, 21));
    }
    p.setPen(colour.darker(150));
    p.setBrush(colour);
    p.drawEllipse(QRectF(8.5, 3.5, 7, 7));
    QPainterPath body;
    body.moveTo(5.5, 19);
    body.cubicTo(5.5, 12, 18.5, 12, 18.5, 19);
    body.closeSubpath();
    p.drawPath(body);
    return picture;
}

// An envelope, closed or open.
void Envelope(QPainter& p, const QRectF& r, QColor colour, bool open) {
    p.setPen(QColor(0x50, 0x50, 0x50));
    p.setBrush(colour);
    p.drawRect(r);
    QPainterPath flap;
    if (open) {
        flap.moveTo(r.left(), r.top());
        flap.lineTo(r.center().x(), r.top() - r.height() / 2);
        flap.lineTo(r.right(), r.top());
    } else {
        flap.moveTo(r.left(), r.top());
        flap.lineTo(r.center().x(), r.center().y());
        flap.lineTo(r.right(), r.top());
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(flap);
}

// A message kind: an envelope with one or three people's colours, an arrow in
// for a received message and out for a sent one.
QPixmap Kind(bool collective, bool sent) {
    QPixmap picture = Blank(16, 16);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    Envelope(p, QRectF(1.5, 4.5, 11, 8), collective ? QColor(0xf4, 0xd0, 0x80) : QColor(0xff, 0xff, 0xe0), false);
    p.setPen(QPen(sent ? QColor(0x1e, 0x8a, 0x3a) : QColor(0x1e, 0x5a, 0xa8), 2));
    if (sent) {
        p.drawLine(QPointF(10, 13), QPointF(15, 13));
        p.drawLine(QPointF(13, 11), QPointF(15, 13));
    } else {
        p.drawLine(QPointF(10, 13), QPointF(15, 13));
        p.drawLine(QPointF(12, 11), QPointF(10, 13));
    }
    return picture;
}

QPixmap Cell(int index) {
    QPixmap picture = Blank(16, 16);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
        case 1: {  // an answer: a curved arrow back
            p.setPen(QPen(QColor(0x1e, 0x5a, 0xa8), 2));
            QPainterPath arrow;
            arrow.moveTo(13, 12);
            arrow.cubicTo(13, 6, 8, 5, 4, 6);
            p.drawPath(arrow);
            p.drawLine(QPointF(4, 6), QPointF(7, 3));
            p.drawLine(QPointF(4, 6), QPointF(7, 9));
            break;
        }
        case 2:  // acknowledged: a tick
            p.setPen(QPen(QColor(0x1e, 0x8a, 0x3a), 2.2));
            p.drawLine(QPointF(3, 8), QPointF(7, 12));
            p.drawLine(QPointF(7, 12), QPointF(13, 4));
            break;
        case 3:  // not acknowledged: an hourglass
            p.setPen(QColor(0x90, 0x40, 0x20));
            p.setBrush(QColor(0xf0, 0xa0, 0x60));
            p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(12, 2), QPointF(4, 14), QPointF(12, 14)}));
            break;
        case 4:  // unread: a closed envelope
            Envelope(p, QRectF(1.5, 3.5, 13, 9), QColor(0xff, 0xe8, 0x70), false);
            break;
        case 5:  // read: an open envelope
            Envelope(p, QRectF(1.5, 6.5, 13, 8), QColor(0xe8, 0xe8, 0xe8), true);
            break;
        case 6:  // urgent: an exclamation mark
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xc8, 0x20, 0x20));
            p.drawRect(QRectF(6.5, 1.5, 3, 9));
            p.drawEllipse(QRectF(6.5, 12, 3, 3));
            break;
        default:
            break;
    }
    return picture;
}

// Paints a picture cell: the cell as usual without text, then the picture
// centred (never left of the cell).
void PaintPictureCells(QTableView& grid, std::function<const ui::ImageList*(int column)> listOf) {
    TControlEvents::Of(&grid).OnDrawColumnCell =
        [&grid, listOf = std::move(listOf)](QPainter& painter, QStyleOptionViewItem& option,
                                            const QModelIndex& index,
                                            const std::function<void(const QStyleOptionViewItem&)>& defaultDraw) {
            UtilSistema::ColorUnfocusedGridSelection(&grid, option);
            defaultDraw(option);
            const ui::ImageList* list = listOf(index.column());
            if (list == nullptr) return;
            const QVariant image = index.data(kPictureRole);
            if (!image.isValid() || image.toInt() < 0) return;
            const QRect cell = option.rect;
            const int left = std::max(cell.left(), cell.left() + (cell.width() - list->Width()) / 2);
            const int top = cell.top() + (cell.height() - list->Height()) / 2;
            painter.save();
            painter.setClipRect(cell);
            list->Draw(painter, left, top, image.toInt());
            painter.restore();
        };
}

std::optional<bool> Flag(const TDataSet& data, const char* name) {
    const TField* field = data.FindField(name);
    if (field == nullptr || field->IsNull()) return std::nullopt;
    return field->AsBoolean();
}

int IntOf(const TDataSet& data, const char* name) {
    const TField* field = data.FindField(name);
    return field != nullptr && !field->IsNull() ? field->AsInteger() : 0;
}

std::string TextOf(const TDataSet& data, const char* name) {
    const TField* field = data.FindField(name);
    return field != nullptr ? field->AsString() : std::string();
}

}  // namespace

const ui::ImageList& UserImages() {
    static const ui::ImageList images = [] {
        ui::ImageList list(24, 22);
        list.Add(Person(QColor(0x3c, 0xb0, 0x50), false));
        list.Add(Person(QColor(0xb0, 0xb0, 0xb0), false));
        list.Add(Person(QColor(0x3c, 0xb0, 0x50), true));
        list.Add(Person(QColor(0xb0, 0xb0, 0xb0), true));
        return list;
    }();
    return images;
}

const ui::ImageList& MessageKindImages() {
    static const ui::ImageList images = [] {
        ui::ImageList list(16, 16);
        list.Add(Kind(false, false));  // 0 individual received
        list.Add(Kind(true, false));   // 1 collective received
        list.Add(Kind(false, true));   // 2 individual sent
        list.Add(Kind(true, true));    // 3 collective sent
        return list;
    }();
    return images;
}

const ui::ImageList& MessageCellImages() {
    static const ui::ImageList images = [] {
        ui::ImageList list(16, 16);
        for (int i = 0; i <= 6; ++i) list.Add(Cell(i));
        return list;
    }();
    return images;
}

int MessageCellImage(const std::string& field, const TMessageCells& row) {
    if (field == "Tipo") return row.Kind >= 0 && row.Kind <= 3 ? row.Kind : -1;
    if (field == "fUrgente") return row.Urgent ? 6 : -1;
    if (field == "fLeido") return row.Read ? (*row.Read ? 5 : 4) : -1;
    if (field == "fRecibido")
        return (row.Kind == 2 || row.Kind == 3) && row.Acknowledged ? (*row.Acknowledged ? 2 : 3) : -1;
    if (field == "pOrigRespuesta") return row.Answers >= 1 ? 1 : -1;
    return -1;
}

void AttachUserPictures(TDBGrid& grid, std::string ownUser, std::string ownComputer, std::function<bool()> bold) {
    TDBGrid* view = &grid;
    grid.DataModel()->SetCellReader([view, ownUser = std::move(ownUser), ownComputer = std::move(ownComputer),
                                     bold = std::move(bold)](const TField* field, int column, int role) -> QVariant {
        const TDBGrid::TColumn& shown = view->Column(column);
        if (role == Qt::TextAlignmentRole) return int(shown.Alignment);
        if (field == nullptr) return {};
        const TDataSet& row = *field->DataSet();
        const bool online = Flag(row, "fOnline").value_or(false);
        if (shown.FieldName == "fOnline") {
            if (role != kPictureRole) return {};
            const bool own = TextOf(row, "sUsuario") == ownUser && TextOf(row, "sPc") == ownComputer;
            return UserImage(own, online);
        }
        if (role == Qt::FontRole && shown.FieldName == "sNombre" && online && bold && bold()) {
            QFont font = view->font();
            font.setBold(true);
            return font;
        }
        if (role != Qt::DisplayRole) return {};
        return QString::fromStdString(field->DisplayText());
    });
    PaintPictureCells(grid, [view](int column) -> const ui::ImageList* {
        return view->Column(column).FieldName == "fOnline" ? &UserImages() : nullptr;
    });
}

void ShowUserPicture(QTreeWidgetItem& item, bool own, bool online, bool bold) {
    item.setText(0, QString());
    item.setIcon(0, UserImages().Icon(UserImage(own, online)));
    QFont font = item.font(1);
    font.setBold(online && bold);
    item.setFont(1, font);
}

void AttachMessagePictures(TDBGrid& grid) {
    TDBGrid* view = &grid;
    const auto picture = [](const std::string& name) {
        return name == "Tipo" || name == "fUrgente" || name == "fLeido" || name == "fRecibido" ||
               name == "pOrigRespuesta";
    };
    grid.DataModel()->SetCellReader([view, picture](const TField* field, int column, int role) -> QVariant {
        const TDBGrid::TColumn& shown = view->Column(column);
        if (role == Qt::TextAlignmentRole) return int(shown.Alignment);
        if (field == nullptr) return {};
        if (picture(shown.FieldName)) {
            if (role != kPictureRole) return {};
            const TDataSet& row = *field->DataSet();
            return MessageCellImage(shown.FieldName, {.Kind = IntOf(row, "Tipo"),
                                                      .Urgent = Flag(row, "fUrgente").value_or(false),
                                                      .Read = Flag(row, "fLeido"),
                                                      .Acknowledged = Flag(row, "fRecibido"),
                                                      .Answers = IntOf(row, "pOrigRespuesta")});
        }
        if (role != Qt::DisplayRole) return {};
        return QString::fromStdString(field->DisplayText());
    });
    PaintPictureCells(grid, [view, picture](int column) -> const ui::ImageList* {
        const std::string& name = view->Column(column).FieldName;
        if (!picture(name)) return nullptr;
        return name == "Tipo" ? &MessageKindImages() : &MessageCellImages();
    });
}

}  // namespace vesora::lan
