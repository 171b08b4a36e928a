// Paints the program's icon (zq.ico) and makes its two sounds (alert.wav,
// notify.wav) into the program folder: our own art, made at build time.
#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A shield over a mountain ridge, in the blue of the default skin.
QImage PaintIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double s = size;
  QPainterPath shield;
  shield.moveTo(0.50 * s, 0.04 * s);
  shield.cubicTo(0.66 * s, 0.13 * s, 0.80 * s, 0.16 * s, 0.92 * s, 0.16 * s);
  shield.cubicTo(0.92 * s, 0.58 * s, 0.76 * s, 0.82 * s, 0.50 * s, 0.96 * s);
  shield.cubicTo(0.24 * s, 0.82 * s, 0.08 * s, 0.58 * s, 0.08 * s, 0.16 * s);
  shield.cubicTo(0.20 * s, 0.16 * s, 0.34 * s, 0.13 * s, 0.50 * s, 0.04 * s);
  QLinearGradient fill(0, 0, 0, s);
  fill.setColorAt(0, QColor(0x4f, 0x9c, 0xf0));
  fill.setColorAt(1, QColor(0x12, 0x4f, 0xa8));
  p.setPen(QPen(QColor(0x0b, 0x33, 0x70), std::max(1.0, s / 32)));
  p.setBrush(fill);
  p.drawPath(shield);
  // The ridge: two peaks in white, the larger one in front.
  QPainterPath ridge;
  ridge.moveTo(0.20 * s, 0.70 * s);
  ridge.lineTo(0.40 * s, 0.38 * s);
  ridge.lineTo(0.50 * s, 0.52 * s);
  ridge.lineTo(0.62 * s, 0.30 * s);
  ridge.lineTo(0.82 * s, 0.70 * s);
  ridge.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawPath(ridge.intersected(shield));
  // A calm lake line below the peaks.
  p.setBrush(QColor(0xd8, 0xec, 0xff));
  p.drawRect(QRectF(0.24 * s, 0.74 * s, 0.52 * s, std::max(1.0, 0.05 * s)));
  return image;
}

void PutLe(std::vector<char>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// An icon file with one PNG picture per size, each painted on its own so the
// small ones stay crisp (a tray asks for 16 or 22 pixels, a window list 32).
bool WriteIcon(const std::string& path) {
  const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
  std::vector<QByteArray> pictures;
  for (const int size : sizes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!PaintIcon(size).save(&buffer, "PNG")) return false;
    pictures.push_back(png);
  }
  std::vector<char> out;
  PutLe(out, 0, 2);  // reserved
  PutLe(out, 1, 2);  // an icon
  PutLe(out, static_cast<uint32_t>(std::size(sizes)), 2);
  uint32_t offset = static_cast<uint32_t>(6 + 16 * std::size(sizes));
  for (size_t i = 0; i < std::size(sizes); ++i) {
    out.push_back(static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]));  // 0 means 256
    out.push_back(static_cast<char>(sizes[i] == 256 ? 0 : sizes[i]));
    PutLe(out, 0, 2);   // no palette, reserved
    PutLe(out, 1, 2);   // planes
    PutLe(out, 32, 2);  // bits per pixel
    PutLe(out, static_cast<uint32_t>(pictures[i].size()), 4);
    PutLe(out, offset, 4);
    offset += static_cast<uint32_t>(pictures[i].size());
  }
  for (const auto& png : pictures) out.insert(out.end(), png.begin(), png.end());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

// 16-bit mono PCM: a list of (frequency, seconds) notes, each with a soft
// attack and an exponential decay, so nothing clicks.
bool WriteWave(const std::string& path, const std::vector<std::pair<double, double>>& notes, double gain) {
  constexpr int kRate = 22050;
  std::vector<int16_t> samples;
  for (const auto& [freq, seconds] : notes) {
    const int n = static_cast<int>(seconds * kRate);
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double attack = std::min(1.0, t / 0.01);
      const double decay = std::exp(-4.0 * t / seconds);
      const double tone = std::sin(2 * M_PI * freq * t) + 0.3 * std::sin(4 * M_PI * freq * t);
      samples.push_back(static_cast<int16_t>(gain * 32767 * attack * decay * tone / 1.3));
    }
  }
  std::vector<char> out;
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  PutLe(out, 36 + dataBytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);  // PCM
  PutLe(out, 1, 2);  // mono
  PutLe(out, kRate, 4);
  PutLe(out, kRate * 2, 4);
  PutLe(out, 2, 2);
  PutLe(out, 16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe(out, dataBytes, 4);
  for (const int16_t s : samples) PutLe(out, static_cast<uint16_t>(s), 2);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace

// The icon theme's pictures for the desktop's menus: ICON_FOLDER/NxN/apps/zq.png.
bool WriteThemeIcons(const std::string& folder) {
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string dir = folder + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    if (!QDir().mkpath(QString::fromStdString(dir))) return false;
    if (!PaintIcon(size).save(QString::fromStdString(dir + "/zq.png"), "PNG")) return false;
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: zq-appart PROGRAM_FOLDER [ICON_FOLDER]\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  const std::string folder = argv[1];
  bool ok = WriteIcon(folder + "/zq.ico");
  // The alert: two rising notes, clearly asking for attention.
  ok = WriteWave(folder + "/alert.wav", {{784, 0.16}, {1047, 0.28}}, 0.55) && ok;
  // The notice: one soft bell.
  ok = WriteWave(folder + "/notify.wav", {{880, 0.45}}, 0.35) && ok;
  if (!ok) std::fprintf(stderr, "zq-appart: could not write into %s\n", folder.c_str());
  if (argc == 3 && !WriteThemeIcons(argv[2])) {
    std::fprintf(stderr, "zq-appart: could not write the icons into %s\n", argv[2]);
    ok = false;
  }
  return ok ? 0 : 1;
}
