#include "view/ScreenModel.h"

#include <cmath>

namespace rudiv {

std::vector<int> ScreenTable::ColumnWidths(int tableWidth) const {
  std::vector<int> widths;
  widths.reserve(columns.size());
  for (const TableColumn& column : columns) {
    widths.push_back(static_cast<int>(std::lround(column.fraction * tableWidth)) -
                     column.lessPixels);
  }
  return widths;
}

}  // namespace rudiv
