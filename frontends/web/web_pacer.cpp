/*
 * Hands the page's clock readings to the shared pacing rule, which holds the anchor.
 */
#include "web/web_pacer.h"

namespace frontends {

double WebPacer::DueMs(platform::Ticks time, double now_ms) { return rule_.DueAt(time, now_ms).due_ms; }

void WebPacer::Reanchor(platform::Ticks time, double now_ms) { rule_.Anchor(time, now_ms); }

}  // namespace frontends
