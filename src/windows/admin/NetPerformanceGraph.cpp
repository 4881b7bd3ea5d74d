// NetPerformanceGraph.cpp — a strip graph of packet-loss fractions, newest at the right.
#include "windows/admin/NetPerformanceGraph.h"

#include "qtsupport/OrvGUIFunctions.h"

#include <QPainter>

#include <cmath>

namespace msgkit {

NetPerformanceGraph::NetPerformanceGraph(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(25);
  setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

void NetPerformanceGraph::AddValue(float lossFraction) {
  while (!values_.empty() && values_.size() > static_cast<size_t>(std::max(width(), 0))) values_.pop_front();
  values_.push_back(lossFraction);
  update();
}

void NetPerformanceGraph::Clear() {
  values_.clear();
  update();
}

int NetPerformanceGraph::LineTop(float fraction, int height) {
  const int bottom = height - 1;
  int y = static_cast<int>(std::lround(bottom - bottom * static_cast<double>(fraction)));
  if (y == bottom && fraction > 0.0f) y = bottom - 1;
  return y;
}

void NetPerformanceGraph::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.fillRect(0, 0, w, h, IsDarkColorSchemeEnabled() ? Qt::black : Qt::white);
  painter.setPen(Qt::red);
  int x = w - 1;
  for (auto it = values_.rbegin(); it != values_.rend() && x >= 0; ++it, --x) {
    painter.drawLine(x, h - 1, x, LineTop(*it, h));
  }
  painter.setPen(Qt::black);
  painter.drawRect(0, 0, w - 1, h - 1);
}

}  // namespace msgkit
