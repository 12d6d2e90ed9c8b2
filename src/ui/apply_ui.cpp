#include "ui/apply_ui.h"

void applyUI(uiView& view, windowState& ws, sharedState& s) {
  const tickNews news = s.take();
  if (news.status) view.setStatus(*news.status);
  // The rules in their order: the Stop unlock, the first unlock of Start, the Update button, and
  // after the rows and the verdict the end of the run.
  windowModel& m = ws.model;
  if (news.stopAllowed) m.on(windowEvent::stopAllowed);
  const bool focus = news.startupCheckEnded && m.on(windowEvent::startupCheckEnded);
  if (news.updateTaskEnded) m.on(windowEvent::updateTaskEnded);
  m.on(windowEvent::tick);
  if (news.verdict) view.setVerdict(*news.verdict);
  if (news.rows) view.renderGrid(*news.rows);
  if (news.runDone) m.on(windowEvent::runEnded);
  view.showControls(m.shown());
  if (focus) view.focusHost();
}
