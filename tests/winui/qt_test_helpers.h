// Helpers shared by the QtTest tests of pastelw: file bytes, and answering a modal widget from
// inside the blocking call that opens it.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

namespace pastel::test {

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Acts on the first modal widget that satisfies wanted, once the blocking call that follows has
// opened it. Schedule it right before that call: scheduled earlier, it could fire inside an
// unrelated wait and find nothing.
inline void WhenModal(std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [wanted, act] {
    QWidget* modal = nullptr;
    for (int i = 0; i < 400; ++i) {
      modal = QApplication::activeModalWidget();
      if (modal != nullptr && wanted(modal)) break;
      modal = nullptr;
      QTest::qWait(5);
    }
    if (modal == nullptr) {
      qWarning("no modal widget came up");
      return;
    }
    act(modal);
  });
}

// The same for whatever modal widget comes up first.
inline void WhenModal(std::function<void(QWidget*)> act) {
  WhenModal([](QWidget*) { return true; }, std::move(act));
}

}  // namespace pastel::test
