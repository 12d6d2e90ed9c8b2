// The window program: settings, the one context, the main window with its display timer, the
// start-up update task, then the message loop until the main window is destroyed.
#include <windows.h>
#include <commctrl.h>

#include "app/app_context.h"
#include "app/run_wiring.h"
#include "base/task.h"
#include "platform/exit_now.h"
#include "platform/safe_dlls.h"
#include "ui/main_window_win.h"
#include "ui/update_flows.h"
#include "ui/window_helpers_win.h"

namespace {

void fatalBox(const std::string& text) {
  MessageBoxW(nullptr, u16(text).c_str(), L"ZELK Monitor", MB_OK);
}

HICON appIcon(HINSTANCE inst) {
  HICON icon = nullptr;
  for (int i = 1; i <= 20 && !icon; i++) icon = LoadIconW(inst, MAKEINTRESOURCEW(i));
  return icon;
}

void run() {
  // Window handles and the message queue belong to the thread that created them: this one, the
  // process's first thread, runs every window function until the end.
  configResult settings = buildConfig();
  if (!settings.error.empty()) {
    fatalBox("Configuration error: " + settings.error);
    return;
  }
  // Never destroyed: tasks may still be using it when the process ends.
  auto* ctx = new appContext(std::move(settings));

  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  HINSTANCE inst = GetModuleHandleW(nullptr);
  const auto startRun = [ctx](runRequest req) {
    // The run's report document, made on the run task and posted there once the run is over.
    auto document = std::make_shared<std::string>();
    const auto keepDocument = [document](const std::string& d) { *document = d; };
    afterRun collect = [document, link = collectorOf(ctx->storedConfig, "velqor-diagnostic-tool")] {
      const std::string why = document->empty() ? std::string() : collectReport(*document, link);
      return why.empty() ? why : "Collector: " + why + ".";
    };
    if (req.family == addressChoice::both)
      return startBothTask(std::move(req),
                           systemBothServices(*ctx, windowDelivery(ctx->storedConfig), windowAssessmentSink(ctx->shared),
                                              {}, windowComparisonSink(ctx->shared), keepDocument),
                           ctx->shared, std::move(collect));
    runServices svc = systemRunServices(*ctx, windowDelivery(ctx->storedConfig), windowAssessmentSink(ctx->shared), {},
                                        keepDocument);
    startRunTask(std::move(req), std::move(svc), ctx->shared, std::move(collect));
  };
  auto* window = new mainWindow(
      {ctx->storedConfig, ctx->shared, startRun, systemUpdateOps(), ctx->history, ctx->history6});
  if (!window->create(inst, appIcon(inst))) {
    fatalBox("CreateWindowEx failed");
    return;
  }

  window->setStatus("Checking for updates…");
  std::string url = ctx->storedConfig.UpdateURL;
  if (!startDetached([url, ctx] { startupUpdateTask(url, systemUpdateOps(), ctx->shared); })) {
    // Without a task the check cannot run; let the window become usable all the same.
    ctx->shared.startupCheckEnded(std::nullopt);
  }

  MSG msg{};
  while (static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  platform::useSystemDllsOnly();
  run();
  // Runs, owner lookups or an update may still be working: end without destructors under their feet.
  platform::exitNow();
}
