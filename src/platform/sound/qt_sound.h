#pragma once
// The sound card as the program's Sound seam. Tones are generated as short WAV files and played
// one after the other (a failed lock's two tones must not overlap); wave files play at once,
// without waiting. Without an audio output every call is silently skipped: a missing sound card
// never stops the work.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <deque>
#include <memory>

#include "platform/services.h"

class QSoundEffect;
class QTemporaryDir;

namespace platform::sound {

// A 16-bit mono PCM WAV file of a sine tone (with short fades so it does not click).
QByteArray toneWav(int hz, int milliseconds, int sampleRate = 22050);
// Length in milliseconds of `ticks` of 1/18.2 s.
int ticksToMs(int ticks);

class QtSound : public Sound {
 public:
  // `resourcePrefix`: where wave files missing from disk are looked up by file name
  // (the resource library's sounds).
  explicit QtSound(QString resourcePrefix = QStringLiteral(":/sounds/"));
  ~QtSound() override;

  void tone(int hz, int ticks) override;
  void beep() override;
  void wave(const QString& path) override;

  bool hasOutput() const { return hasOutput_; }

 private:
  void playNextTone();
  QString toneFile(int hz, int ms);
  QString resolve(const QString& path) const;

  QString resourcePrefix_;
  bool hasOutput_ = false;
  std::unique_ptr<QTemporaryDir> cache_;
  std::unique_ptr<QSoundEffect> toneEffect_;
  std::deque<QString> pendingTones_;
  bool toneBusy_ = false;
  QHash<QString, QSoundEffect*> waves_;
};

}  // namespace platform::sound
