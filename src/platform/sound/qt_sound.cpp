/*
 * Plays the Sound seam through Qt Multimedia. tone() turns a frequency and a tick count into a WAV
 * file cached in a temporary directory and queues it; playNextTone() plays the queue one file at a
 * time on a single QSoundEffect, moving on when playback stops. wave() finds a file on disk or, by
 * name, under the resource prefix, and keeps one QSoundEffect per resolved path. It plays that
 * effect at once, or as soon as it has loaded. Each call returns early when no audio output was
 * found at construction.
 */
#include "platform/sound/qt_sound.h"

#include <QApplication>
#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <cmath>
#include <numbers>

namespace platform::sound {

namespace {

void putLe32(QByteArray& b, quint32 v) {
  char raw[4];
  qToLittleEndian(v, raw);
  b.append(raw, 4);
}
void putLe16(QByteArray& b, quint16 v) {
  char raw[2];
  qToLittleEndian(v, raw);
  b.append(raw, 2);
}

}  // namespace

// For example, 9 ticks are 9000 / 18.2 = 494.5, so 495 ms.
int ticksToMs(int ticks) { return ticks <= 0 ? 0 : static_cast<int>(std::lround(ticks * 1000.0 / 18.2)); }

QByteArray toneWav(int hz, int milliseconds, int sampleRate) {
  // For example, 500 ms at 22050 Hz is 11025 samples, or 22050 data bytes after the 44-byte
  // header.
  const int samples = std::max(0, milliseconds) * sampleRate / 1000;
  const quint32 dataBytes = static_cast<quint32>(samples) * 2;
  QByteArray b;
  b.reserve(44 + static_cast<qsizetype>(dataBytes));
  b.append("RIFF", 4);
  // The RIFF size counts everything after these first 8 bytes.
  putLe32(b, 36 + dataBytes);
  b.append("WAVEfmt ", 8);
  putLe32(b, 16);
  putLe16(b, 1);  // PCM
  putLe16(b, 1);  // mono
  putLe32(b, static_cast<quint32>(sampleRate));
  // Byte rate and block align follow from one channel of 2-byte samples.
  putLe32(b, static_cast<quint32>(sampleRate) * 2);
  putLe16(b, 2);
  putLe16(b, 16);
  b.append("data", 4);
  putLe32(b, dataBytes);
  // At 22050 Hz this is 110 samples, capped at half the tone so that the fade-in and fade-out
  // never overlap.
  const int fade = std::min(samples / 2, sampleRate / 200);  // 5 ms
  for (int i = 0; i < samples; ++i) {
    double gain = 0.35;
    if (fade > 0 && i < fade) gain *= static_cast<double>(i) / fade;
    if (fade > 0 && i >= samples - fade) gain *= static_cast<double>(samples - 1 - i) / fade;
    const double v = std::sin(2.0 * std::numbers::pi * hz * i / sampleRate) * gain;
    putLe16(b, static_cast<quint16>(static_cast<qint16>(std::lround(v * 32767.0))));
  }
  return b;
}

QtSound::QtSound(QString resourcePrefix) : resourcePrefix_(std::move(resourcePrefix)) {
  hasOutput_ = !QMediaDevices::audioOutputs().isEmpty();
}

QtSound::~QtSound() { qDeleteAll(waves_); }

QString QtSound::toneFile(int hz, int ms) {
  // The directory is made on the first tone, so each hz/ms pair is written only once and reused
  // after that.
  if (!cache_) {
    cache_ = std::make_unique<QTemporaryDir>();
    if (!cache_->isValid()) return {};
  }
  const QString path = cache_->filePath(QStringLiteral("tone-%1-%2.wav").arg(hz).arg(ms));
  if (!QFileInfo::exists(path)) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(toneWav(hz, ms)) < 0) return {};
  }
  return path;
}

void QtSound::tone(int hz, int ticks) {
  if (!hasOutput_ || hz <= 0 || ticks <= 0) return;
  const QString file = toneFile(hz, ticksToMs(ticks));
  if (file.isEmpty()) return;
  pendingTones_.push_back(file);
  // While a tone plays, the playingChanged handler starts the next one when it stops.
  if (!toneBusy_) playNextTone();
}

void QtSound::playNextTone() {
  toneBusy_ = !pendingTones_.empty();
  if (!toneBusy_) return;
  if (!toneEffect_) {
    toneEffect_ = std::make_unique<QSoundEffect>();
    QObject::connect(toneEffect_.get(), &QSoundEffect::playingChanged, toneEffect_.get(), [this] {
      if (!toneEffect_->isPlaying()) playNextTone();
    });
    QObject::connect(toneEffect_.get(), &QSoundEffect::statusChanged, toneEffect_.get(), [this] {
      // Starts a freshly loaded file that is not already playing.
      if (toneEffect_->status() == QSoundEffect::Ready && !toneEffect_->isPlaying()) toneEffect_->play();
      if (toneEffect_->status() == QSoundEffect::Error) {
        // A load error drops the whole queue and clears the busy flag, so the next tone() starts
        // over.
        pendingTones_.clear();
        toneBusy_ = false;
      }
    });
  }
  const QUrl next = QUrl::fromLocalFile(pendingTones_.front());
  pendingTones_.pop_front();
  // A repeated tone whose file is already loaded plays directly instead of waiting for a load.
  if (toneEffect_->source() == next && toneEffect_->status() == QSoundEffect::Ready) {
    toneEffect_->play();
  } else {
    toneEffect_->setSource(next);  // plays once loaded (statusChanged)
  }
}

void QtSound::beep() { QApplication::beep(); }

QString QtSound::resolve(const QString& path) const {
  if (QFileInfo::exists(path)) return path;
  // The resource library's sounds, by file name whatever its case.
  const QString name = QFileInfo(path).fileName();
  if (name.isEmpty()) return {};
  const QDir dir(resourcePrefix_);
  for (const QString& entry : dir.entryList(QDir::Files))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  return {};
}

void QtSound::wave(const QString& path) {
  if (!hasOutput_) return;
  const QString file = resolve(path);
  if (file.isEmpty()) return;
  // This is a reference into the hash, so a new effect is stored under its path in place.
  QSoundEffect*& effect = waves_[file];
  if (!effect) {
    effect = new QSoundEffect;
    // Paths starting with ':' are Qt resources and need the qrc scheme.
    effect->setSource(file.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + file) : QUrl::fromLocalFile(file));
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
      if (effect->status() == QSoundEffect::Ready && effect->property("pending").toBool()) {
        effect->setProperty("pending", false);
        effect->play();
      }
    });
  }
  if (effect->status() == QSoundEffect::Ready) {
    effect->play();
  } else {
    // The statusChanged handler plays it once it has loaded, and several calls made before then
    // give a single play.
    effect->setProperty("pending", true);
  }
}

}  // namespace platform::sound
