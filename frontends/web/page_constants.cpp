// Hands the page's script the figures it works with, once, as
// Module.quorlConstants: the picture's size, the text screen's, the sound's
// sample rate, the monitor's frame rate and the wait's bits.

#include <emscripten.h>

#include "audio/speaker_synth.h"
#include "platform/display_memory.h"
#include "platform/retrace.h"
#include "web/page_abi.h"

namespace {

EM_JS(void, PublishConstants,
      (int width, int height, int text_columns, int text_rows, int sample_rate_hz, int frame_rate_num,
       int frame_rate_den, int wait_was_paused, int wait_end_asked, int wait_yield),
      {
        Module.quorlConstants = {
          width : width, height : height, textColumns : text_columns, textRows : text_rows,
          sampleRateHz : sample_rate_hz, frameRateNum : frame_rate_num, frameRateDen : frame_rate_den,
          waitWasPaused : wait_was_paused, waitEndAsked : wait_end_asked, waitYield : wait_yield,
        };
      });

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void quorl_publish_constants() {
  PublishConstants(platform::kScreenWidth, platform::kScreenHeight, platform::kTextColumns, platform::kTextRows,
                   frontends::kSampleRateHz, platform::kFrameRateNum, platform::kFrameRateDen,
                   frontends::kPageWaitWasPaused, frontends::kPageWaitEndAsked, frontends::kPageWaitYield);
}
