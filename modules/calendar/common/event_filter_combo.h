// TEventFilterCombo: the event filter of a module window's filter toolbar.
// Closed, it shows the chosen type's picture only, as wide as the event
// pictures plus room for the arrow; while its list is open it is 250 pixels
// wide, so the list shows the types' names beside their pictures.
#pragma once

#include <QComboBox>

namespace vesora {

class TEventFilterCombo : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kOpenWidth = 250;
    // The room of the arrow beside the picture.
    static constexpr int kArrowRoom = 26;

    explicit TEventFilterCombo(QWidget* parent = nullptr);

    // The closed width: the event pictures' width plus the arrow's room.
    int ClosedWidth() const;
    bool DroppedDown() const { return droppedDown_; }

    void showPopup() override;
    void hidePopup() override;

signals:
    // The list closed, whatever was chosen in it.
    void ClosedUp();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool droppedDown_ = false;
};

}  // namespace vesora
