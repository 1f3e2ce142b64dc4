/*
 * Chooses the preferences store, on disk or in memory, and warns the player when values stop
 * reaching the file. The store's callback builds a notice under a node that outlives scene loads,
 * and a component on that node hides it after enough game time. The callback also hides it once
 * the file takes values again.
 */
#include "platform/prefs/PrefsService.h"

#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace sky {
namespace {

// Hides its node once it has been shown for PrefsService::kNoticeSeconds of game time.
class StoreNotice : public Component {
 public:
  void Update() override {
    _shown += GetEngine().time.DeltaTime();
    if (_shown >= PrefsService::kNoticeSeconds) GetNode().SetActive(false);
  }

 private:
  float _shown = 0;
};

}  // namespace

PrefsService::PrefsService(Engine& engine)
    : _engine(engine), _prefs(engine.userDir.empty() ? Prefs::InMemory() : Prefs::Open(engine.userDir)) {
  _prefs->SetTrace(&engine.trace);
  // Calls back at once if opening already left values held in memory, so ShowUnsaved can run
  // before this constructor ends; it needs _engine, which is set by then.
  _prefs->OnUnsavedChange([this](bool unsaved) { ShowUnsaved(unsaved); });
}

void PrefsService::ShowUnsaved(bool unsaved) {
  Node* old = _engine.scene.Find("StoreNotice");
  if (old) old->SetActive(false);
  if (!unsaved) return;
  // The replacement brings a new StoreNotice whose count starts at zero, so a repeated failure
  // gets the full time again.
  if (old) _engine.scene.Destroy(*old);
  Node& root = _engine.scene.CreateNode("StoreNotice");
  root.DontDestroyOnLoad();
  Canvas& canvas = root.AddComponent<Canvas>();
  canvas.SetSortOrder(1000);  // above the game's panels, below nothing that waits for the player
  root.AddComponent<StoreNotice>();
  Node& strip = _engine.scene.CreateNode("Strip", &root);
  RectTransform& rt = strip.AddComponent<RectTransform>();
  rt.SetAnchors({0, 1}, {1, 1});
  rt.SetPivot({0.5f, 1});
  rt.SetSizeDelta({-60, 200});
  rt.SetAnchoredPosition({0, -30});
  Image& image = strip.AddComponent<Image>();
  image.SetColor(Color{0.1f, 0.1f, 0.12f, 0.85f});
  image.SetCornerRadius(24);
  Node& label = _engine.scene.CreateNode("Label", &strip);
  RectTransform& lt = label.AddComponent<RectTransform>();
  lt.SetAnchors({0, 0}, {1, 1});
  lt.SetSizeDelta({-40, 0});
  Text& text = label.AddComponent<Text>();
  text.SetFontSize(36);
  text.SetColor(Color{1, 1, 1, 1});
  text.SetText(kUnsavedText);  // traced, as every text the player reads
}

}  // namespace sky
