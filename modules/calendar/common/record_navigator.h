// The navigator of a calendar editor's view mode: first, prior, next and
// last record of the dataset the editor shows, as four buttons added to a
// toolbar row.
#pragma once

#include <array>
#include <functional>

class QHBoxLayout;
class QObject;
class QPushButton;

namespace vesora {

class TDataSet;

// The buttons, named and hinted, moving the dataset that dataSet gives
// (nothing while it gives none).
std::array<QPushButton*, 4> AddRecordNavigator(QHBoxLayout& toolbar, QObject& context,
                                               std::function<TDataSet*()> dataSet);

}  // namespace vesora
