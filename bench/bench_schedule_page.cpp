// How long the Schedule page takes to show a large day: one schedule with 2,000 events on one
// weekday (50 devices), rebuilt into its day table, and a switch between two such schedules
// (all seven tables rebuilt). Offscreen, on the real page widget.
//
//   bench_schedule_page [runs]
//
// The target is 50 ms for the 2,000-event table; a switch should stay under the same figure.
#include <QApplication>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/pages/schedule_page.h"
#include "model/text.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::vector<tk::Device> Devices() {
  std::vector<tk::Device> devices;
  for (int i = 0; i < 50; ++i) {
    tk::Device d;
    d.id = tk::Utf8ToUtf16("BELL" + std::to_string(i));
    d.description = u"Building wing";
    devices.push_back(d);
  }
  return devices;
}

// 2,000 events on Monday in a shuffled time order, a few on the other days.
std::vector<tk::BellEvent> Events(int seed) {
  std::vector<tk::BellEvent> events;
  for (int i = 0; i < 2000; ++i) {
    tk::BellEvent e;
    e.day = 1;
    const int second = (i * 7919 + seed) % 86400;
    e.hour = second / 3600;
    e.minute = second / 60 % 60;
    e.second = second % 60;
    e.description = u"Period change";
    e.deviceId = tk::Utf8ToUtf16("BELL" + std::to_string(i % 60));  // some unknown
    e.enabled = i % 13 != 0;
    events.push_back(e);
  }
  for (int day = 0; day < 7; ++day) {
    tk::BellEvent e;
    e.day = day;
    events.push_back(e);
  }
  return events;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::vector<tk::Device> devices = Devices();
  const std::vector<tk::BellEvent> first = Events(1), second = Events(5);

  tk::SchedulePage page;
  page.retranslate();
  page.resize(1100, 700);
  page.show();
  page.setCurrentDay(1);
  QApplication::processEvents();

  std::vector<double> day, change;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    page.showDay(1, i % 2 == 0 ? first : second, devices);
    QApplication::processEvents();  // the layout and the paint of the visible table
    day.push_back(Milliseconds(Clock::now() - start));

    start = Clock::now();
    for (int d = 0; d < tk::SchedulePage::kDays; ++d)
      page.showDay(d, i % 2 == 0 ? second : first, devices);
    QApplication::processEvents();
    change.push_back(Milliseconds(Clock::now() - start));
  }
  const int rows = page.dayTable(1)->rowCount();
  std::printf("day table of %d rows: median %.1f ms, worst %.1f ms (target 50 ms: %.2fx)\n", rows,
              Median(day), *std::max_element(day.begin(), day.end()), Median(day) / 50.0);
  std::printf("schedule switch, 7 tables: median %.1f ms, worst %.1f ms (target 50 ms: %.2fx)\n",
              Median(change), *std::max_element(change.begin(), change.end()),
              Median(change) / 50.0);
  return 0;
}
