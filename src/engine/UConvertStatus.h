// The counters, texts and events of one item's run of the conversion loop.
// Outputers attach to the five events; the counters keep their values until
// the next Start, so the executor reads them after the run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qm {

class TConvertStatus;
using TConvertStatusEvent = std::function<void(TConvertStatus&)>;

class TConvertStatus {
 public:
  TConvertStatusEvent OnStart, OnEnd, OnError, OnMessage, OnProgress;

  int64_t TotalRows = -1;  // -1 while unknown
  int64_t SucceededRows = 0;
  int64_t ErrorRows = 0;
  uint64_t StartTick = 0;
  uint64_t EndTick = 0;
  std::string StatusMessage;
  std::string ErrorText;
  std::string SourceDesc;
  std::string DestDesc;

  // Counters and texts cleared, start tick taken, OnStart fired.
  void Start();
  // End tick taken, OnEnd fired.
  void End();
  // Without rejected rows, the total becomes the rows converted.
  void FixTotal();
  // Milliseconds since Start.
  uint64_t Elapsed() const;

  void FireError() { Fire(OnError); }
  void FireMessage() { Fire(OnMessage); }
  void FireProgress() { Fire(OnProgress); }

 private:
  void Fire(const TConvertStatusEvent& event) {
    if (event) event(*this);
  }
};

}  // namespace qm
