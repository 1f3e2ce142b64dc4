/*
 * Builds and updates the scene nodes that show ads above the game: a banner strip, two full-screen
 * layers and a debugger list. Build creates the tree once, and again if the scene has dropped it,
 * restoring what was on show from plain fields that outlive the nodes. The show and open methods
 * switch layers on, and Tick then drives countdowns, close buttons and debugger rows from the time
 * it is given. Close buttons and finished countdowns report to the network, which calls back to
 * hide a layer.
 */
#include "platform/sdk/adnetwork/AdOverlay.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/data/DeploymentConfig.h"
#include "platform/data/Spawn.h"
#include "platform/device/UrlOpener.h"
#include "platform/sdk/adnetwork/AdNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace sky {
namespace {

// The house creative's palette: the game's sky, its navy figures and its orange buttons.
const Color kSky{0.45f, 0.74f, 0.96f, 1};
const Color kCardTop{0.20f, 0.42f, 0.80f, 1};
const Color kNavy{0.12f, 0.16f, 0.36f, 1};
const Color kSkin{0.98f, 0.80f, 0.66f, 1};
const Color kOrange{1.0f, 0.58f, 0.16f, 1};
const Color kWhite{1, 1, 1, 1};
const Color kShade{0, 0, 0, 0.55f};

// The banner's creative at full size, in canvas units: its picture and the two texts on it.
constexpr float kCreativeWidth = 960;
constexpr float kCreativeMargin = 8;  // at least this much strip shows at each side
struct CreativeText {
  const char* node;
  float x, width, fontSize;
};
// x counts from the left edge for the title and from the right edge for the tagline, hence the
// minus sign. Build takes the entries by index and FitBannerCreative finds the nodes by name, so
// both order and names matter.
constexpr CreativeText kCreativeTexts[] = {{"Title", 40, 420, 64}, {"Tagline", -40, 480, 40}};

// size is added to the span between the anchors: with equal anchors it is the size itself, while a
// width of -80 between anchors 0 and 1 makes the rect 80 units narrower than its parent.
Node& Rect(Node& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position,
           Vec2 size) {
  Node& n = parent.GetScene().CreateNode(name, &parent);
  RectTransform& rt = n.AddComponent<RectTransform>();
  rt.SetAnchors(anchorMin, anchorMax);
  rt.SetPivot(pivot);
  rt.SetAnchoredPosition(position);
  rt.SetSizeDelta(size);
  return n;
}

// A rect that fills its parent.
Node& Fill(Node& parent, const std::string& name) {
  return Rect(parent, name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
}

// catches is off by default so that decoration does not take the pointer from what lies beneath;
// backgrounds and buttons pass true.
Image& Paint(Node& n, const Color& color, float radius = 0, bool catches = false) {
  Image& image = n.AddComponent<Image>();
  image.SetColor(color);
  image.SetCornerRadius(radius);
  image.SetRaycastTarget(catches);
  return image;
}

Text& Label(Node& n, const std::string& text, float size, const Color& color,
            TextAlignment alignment = TextAlignment::MiddleCenter) {
  Text& t = n.AddComponent<Text>();
  t.SetText(text);
  t.SetFontSize(size);
  t.SetColor(color);
  t.SetAlignment(alignment);
  return t;
}

// A layer starts inactive, so building the tree shows nothing by itself.
Node& Layer(Node& root, const std::string& name, int sortOrder, bool modal) {
  Node& n = root.GetScene().CreateNode(name, &root);
  n.SetActive(false);
  Canvas& canvas = n.AddComponent<Canvas>();
  canvas.SetSortOrder(sortOrder);
  canvas.SetModal(modal);
  canvas.SetCoversReservedArea(true);
  return n;
}

// The title card: the game's name over a pole with a chain of little figures hanging from it.
// The house ad advertises this game, so its button leads to the game's own store page.
void TitleCard(Node& parent, AdNetwork& network, Engine& engine) {
  Node& card = Rect(parent, "Card", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -40}, {920, 1380});
  Paint(card, kCardTop, 64);
  Label(Rect(card, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -90}, {0, 180}), "SKY CHAIN", 150, kWhite);
  Label(Rect(card, "Tagline", {0, 1}, {1, 1}, {0.5f, 1}, {0, -270}, {-80, 80}), "Grab. Swing. Grow your chain.", 50,
        kWhite);
  Node& pole = Rect(card, "Pole", {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, {0, -440}, {640, 28});
  Paint(pole, Color{0.78f, 0.80f, 0.84f, 1}, 14);
  // Five figures, each hanging from the one above: head, then body.
  for (int i = 0; i < 5; ++i) {
    // The sine bends the chain sideways: x is 0 for the first figure, then about 13.6, 23.2, 25.9
    // and 21.0. Figures are 120 apart, and a body ends at y - 110 while the next head starts at y
    // - 92, so they overlap by 18 units and look joined.
    const float x = std::sin(static_cast<float>(i) * 0.55f) * 26.0f;
    const float y = -500.0f - static_cast<float>(i) * 120.0f;
    Node& head = Rect(card, "Head" + std::to_string(i), {0.5f, 1}, {0.5f, 1}, {0.5f, 0.5f}, {x, y}, {56, 56});
    Paint(head, kSkin, 28);
    Node& body = Rect(card, "Body" + std::to_string(i), {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {x, y - 30}, {64, 80});
    Paint(body, i == 0 ? kOrange : kNavy, 20);
  }
  Node& play = Rect(card, "Play", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 70}, {560, 150});
  Paint(play, kOrange, 75, true);
  // The listener holds references, so network and engine must outlive these nodes. The store link
  // is read at the click, not when the card is built.
  play.AddComponent<Button>().AddListener([&network, &engine] {
    network.ClickFullScreenAd();
    const std::string& store = engine.Config().links.store;
    if (store.empty())
      Log::Warning("ad network: the house ad was clicked, but the configuration gives no links.store to open");
    else
      engine.Get<UrlOpener>().Open(store);
  });
  Label(Fill(play, "Label"), "PLAY FREE", 64, kWhite);
}

}  // namespace

AdOverlay::AdOverlay(Engine& engine, AdNetwork& network) : _engine(engine), _network(network) {}

void AdOverlay::Build() {
  if (_root) return;
  Scene& scene = _engine.scene;
  Node& root = scene.CreateNode("AdNetwork");
  root.DontDestroyOnLoad();
  // Set before the rest is built, because ShowBanner at the end calls Build again; with _root in
  // place that inner call returns at once.
  _root = Ref<Node>(root);

  // The banner: a strip across the bottom on its background colour, the creative centred on it.
  Node& banner = Layer(root, "Banner", kBannerSortOrder, false);
  _banner = Ref<Node>(banner);
  Node& strip = Rect(banner, "Strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, kBannerHeight});
  Paint(strip, Color{0, 0, 0, 1}, 0, true);
  Node& creative =
      Rect(strip, "Creative", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {kCreativeWidth, kBannerHeight - 20});
  Paint(creative, kCardTop, 18);
  const CreativeText &title = kCreativeTexts[0], &tagline = kCreativeTexts[1];
  Label(Rect(creative, title.node, {0, 0}, {0, 1}, {0, 0.5f}, {title.x, 0}, {title.width, 0}), "SKY CHAIN",
        title.fontSize, kWhite, TextAlignment::MiddleLeft);
  Label(Rect(creative, tagline.node, {1, 0}, {1, 1}, {1, 0.5f}, {tagline.x, 0}, {tagline.width, 0}),
        "Play the next level!", tagline.fontSize, kWhite, TextAlignment::MiddleRight);
  // Stays hidden until RefreshBanner finds the unit loaded.
  creative.SetActive(false);

  BuildFullScreen(root, "Interstitial", false);
  BuildFullScreen(root, "Rewarded", true);
  _interstitial = Ref<Node>(root.Find("Interstitial"));
  _rewarded = Ref<Node>(root.Find("Rewarded"));

  // The mediation debugger: a plain list of the ad units.
  Node& debugger = Layer(root, "Debugger", kFullScreenSortOrder + 1, true);
  _debugger = Ref<Node>(debugger);
  Paint(Fill(debugger, "Background"), Color{0.08f, 0.09f, 0.12f, 0.96f}, 0, true);
  Label(Rect(debugger, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -80}, {-80, 110}), "Mediation debugger", 72, kWhite);
  Label(Rect(debugger, "Sdk", {0, 1}, {1, 1}, {0.5f, 1}, {0, -200}, {-80, 70}), "", 40, Color{0.7f, 0.9f, 0.7f, 1},
        TextAlignment::MiddleLeft);
  // Starts 340 units below the top (half of 560 plus the shift of 60), clear of the status line,
  // which ends at 270. Tick adds the rows.
  Rect(debugger, "Units", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -60}, {-80, -560});
  Node& close = Rect(debugger, "Close", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 90}, {520, 140});
  Paint(close, kOrange, 70, true);
  close.AddComponent<Button>().AddListener([this] { _network.CloseDebugger(); });
  Label(Fill(close, "Label"), "Close", 60, kWhite);

  // What was showing when the scene was cleared shows again.
  if (_bannerShown) ShowBanner(_bannerId);
  // _shownAt and _granted are left alone, so a rebuilt ad continues its countdown and does not
  // grant twice.
  if (_fullScreenOn) (_kind == AdKind::Rewarded ? _rewarded : _interstitial)->SetActive(true);
}

void AdOverlay::BuildFullScreen(Node& root, const std::string& name, bool rewarded) {
  Node& layer = Layer(root, name, kFullScreenSortOrder, true);
  Paint(Fill(layer, "Background"), kSky, 0, true);
  TitleCard(layer, _network, _engine);
  Label(Rect(layer, "AdBadge", {0, 1}, {0, 1}, {0, 1}, {40, -40}, {120, 70}), "Ad", 44, kNavy);
  // The width of -400 leaves 200 units free at each side, enough for the badge and the close
  // button, which both end 160 units in.
  if (rewarded) Label(Rect(layer, "Countdown", {0, 1}, {1, 1}, {0.5f, 1}, {0, -40}, {-400, 90}), "", 52, kNavy);
  Node& close = Rect(layer, "Close", {1, 1}, {1, 1}, {1, 1}, {-40, -40}, {120, 120});
  Paint(close, kShade, 60, true);
  Button& button = close.AddComponent<Button>();
  button.SetInteractable(false);
  button.AddListener([this] { _network.CloseFullScreenAd(); });
  Label(Fill(close, "Label"), "", 60, kWhite);
}

void AdOverlay::ShowFullScreen(const std::string& /*adUnitId*/, AdKind kind) {
  Build();
  _fullScreenOn = true;
  _kind = kind;
  // -1 marks a start time not taken yet; the Tick below takes it, so the first texts are worked
  // out with 0 seconds elapsed.
  _shownAt = -1;
  _granted = false;
  Node& layer = kind == AdKind::Rewarded ? *_rewarded : *_interstitial;
  // The layer is reused, and its button may still be enabled from the previous ad.
  layer.Find("Close")->GetComponent<Button>()->SetInteractable(false);
  if (kind == AdKind::Rewarded) ShowOfferIcon(layer);
  layer.SetActive(true);
  Tick(_engine.time.RealTime());
}

// The layer outlives a single ad, so the previous offer's icon is removed first. It is found by
// the name given after spawning, so that rename must stay.
void AdOverlay::ShowOfferIcon(Node& layer) {
  Node* countdown = layer.Find("Countdown");
  if (!countdown) return;
  if (Node* old = countdown->Find("Icon")) _engine.scene.Destroy(*old);
  if (_offer.Empty() || _offer.icon.empty()) return;
  Node* icon = Spawn(_engine, TemplateRef{_offer.icon}, countdown);
  if (!icon) return;
  icon->SetName("Icon");
  RectTransform* rt = icon->GetComponent<RectTransform>();
  if (!rt) rt = &icon->AddComponent<RectTransform>();
  // Overrides the template's own layout: 72 units square, 10 in from the left and centred
  // vertically.
  rt->SetAnchors({0, 0.5f}, {0, 0.5f});
  rt->SetPivot({0, 0.5f});
  rt->SetAnchoredPosition({10, 0});
  rt->SetSizeDelta({72, 72});
}

// Also drops the offer, so it cannot appear on a later ad. The checks cover nodes already lost
// with the scene.
void AdOverlay::HideFullScreen() {
  _fullScreenOn = false;
  _offer = {};
  if (_interstitial) _interstitial->SetActive(false);
  if (_rewarded) _rewarded->SetActive(false);
}

void AdOverlay::ShowBanner(const std::string& adUnitId) {
  Build();
  // Another unit starts without a creative; RefreshBanner sets the flag again at once if that unit
  // is already loaded.
  if (adUnitId != _bannerId) _bannerLoaded = false;
  _bannerId = adUnitId;
  _bannerShown = true;
  _banner->SetActive(true);
  RefreshBanner();
}

void AdOverlay::HideBanner(const std::string& adUnitId) {
  // One strip serves all banner units, so hiding one that is not on it must leave the current
  // banner alone.
  if (adUnitId != _bannerId) return;
  _bannerShown = false;
  if (_banner) _banner->SetActive(false);
  UpdateReservedBottom();
}

void AdOverlay::RefreshBanner() {
  if (!_banner || !_bannerShown) return;
  const AdNetwork::Unit* unit = _network.FindUnit(_bannerId);
  if (unit && unit->state == AdUnitState::Loaded) _bannerLoaded = true;
  Node* strip = _banner->Find("Strip");
  if (unit) strip->GetComponent<Image>()->SetColor(unit->background);
  // No empty strip while the first load is under way or after it failed; once a creative has
  // come it stays up through the refreshes.
  strip->SetActive(_bannerLoaded);
  strip->Find("Creative")->SetActive(_bannerLoaded);
  UpdateReservedBottom();
}

void AdOverlay::UpdateReservedBottom() {
  UiSystem& ui = _engine.Get<UiSystem>();
  if (!_bannerShown || !_banner || !_bannerLoaded) {
    ui.SetReservedBottom(0);
    return;
  }
  const Canvas* canvas = _banner->GetComponent<Canvas>();
  ui.SetReservedBottom(kBannerHeight * canvas->ScaleFactor(_engine.screenSize));
  FitBannerCreative();
}

// A screen narrower than the creative (a thin window) shows it scaled down whole, as a banner's
// picture would be, not cut at its sides.
void AdOverlay::FitBannerCreative() {
  Node* creative = _banner->Find("Strip/Creative");
  if (!creative) return;
  const UiRect canvas = _banner->GetComponent<Canvas>()->Rect(_engine.screenSize);
  const float room = canvas.Size().x - 2 * kCreativeMargin;
  // On a canvas 496 wide, room is 480 and k is 0.5: the title moves to 20 and its font to 32. From
  // 976 up, k stays 1. Sizes are worked out from the constants, not from the current ones, so
  // repeated calls do not shrink the creative further.
  const float k = std::clamp(room / kCreativeWidth, 0.1f, 1.0f);
  creative->GetComponent<RectTransform>()->SetSizeDelta({kCreativeWidth * k, (kBannerHeight - 20) * k});
  for (const CreativeText& t : kCreativeTexts) {
    Node* n = creative->Find(t.node);
    if (!n) continue;
    RectTransform* rt = n->GetComponent<RectTransform>();
    rt->SetAnchoredPosition({t.x * k, 0});
    rt->SetSizeDelta({t.width * k, 0});
    n->GetComponent<Text>()->SetFontSize(t.fontSize * k);
  }
}

void AdOverlay::OpenDebugger() {
  Build();
  _debugger->SetActive(true);
  // Fills the rows now, so the list does not open blank.
  Tick(_engine.time.RealTime());
}

void AdOverlay::CloseDebugger() {
  if (_debugger) _debugger->SetActive(false);
}

bool AdOverlay::DebuggerOpen() const { return _debugger && _debugger->ActiveSelf(); }

std::string AdOverlay::EnabledClosePath() const {
  // Topmost first, as the debugger sorts one above the ads. The first active layer decides: if its
  // close button is disabled the result is empty, even when a layer beneath has an enabled one.
  for (const Ref<Node>* layer : {&_debugger, &_rewarded, &_interstitial}) {
    Node* n = layer->Get();
    if (!n || !n->ActiveSelf()) continue;
    Node* close = n->Find("Close");
    const Button* button = close ? close->GetComponent<Button>() : nullptr;
    return button && button->Interactable() ? close->Path() : std::string();
  }
  return {};
}

// Runs from the event stage and directly from ShowFullScreen and OpenDebugger. The texts are
// recomputed from now each time, so an extra call in a frame does not advance a countdown.
void AdOverlay::Tick(double now) {
  if (!_root) {
    // The scene went (cleared or reloaded without the root): rebuild what was showing.
    if (!_bannerShown && !_fullScreenOn) return;
    Build();
  }
  if (_bannerShown) UpdateReservedBottom();  // follows the screen size
  if (_fullScreenOn) {
    if (_shownAt < 0) _shownAt = now;
    const double elapsed = now - _shownAt;
    const AdsConfig& s = _network.Settings();
    Node& layer = _kind == AdKind::Rewarded ? *_rewarded : *_interstitial;
    Button* close = layer.Find("Close")->GetComponent<Button>();
    Text* closeLabel = layer.Find("Close/Label")->GetComponent<Text>();
    double closeAt = s.interstitial_close_after;
    if (_kind == AdKind::Rewarded) {
      // The close button never waits longer than the countdown. With a duration of 10 and a close
      // time of 5, the player can leave at 5 and forgo the reward.
      closeAt = std::min(s.rewarded_duration, s.rewarded_close_after);
      Text* countdown = layer.Find("Countdown")->GetComponent<Text>();
      if (!_granted && elapsed + 1e-9 >= s.rewarded_duration) {
        _granted = true;
        _network.GrantReward();
      }
      // Rounded up, so 0 cannot show before the grant: 10 - 3.2 = 6.8 gives 7. The 1e-9 keeps a
      // rounding error from turning an exact 7 into 8.
      const int left = static_cast<int>(std::ceil(s.rewarded_duration - elapsed - 1e-9));
      if (!_offer.Empty()) {
        // What the app pays, which is what the player watches for.
        const std::string pays = "+" + std::to_string(_offer.amount) + " " + _offer.label;
        countdown->SetText(_granted ? pays + " granted" : pays + " in " + std::to_string(left) + " s");
      } else if (_granted) {
        countdown->SetText("Reward granted: " + std::to_string(s.reward_amount) + " " + s.reward_label);
      } else {
        countdown->SetText("Reward in " + std::to_string(left) + " s");
      }
    }
    if (elapsed + 1e-9 >= closeAt) {
      close->SetInteractable(true);
      // The UTF-8 bytes of the multiplication sign, used as a closing cross.
      closeLabel->SetText("\xC3\x97");
    } else {
      close->SetInteractable(false);
      closeLabel->SetText(std::to_string(static_cast<int>(std::ceil(closeAt - elapsed - 1e-9))));
    }
  }
  if (DebuggerOpen()) {
    Node* units = _debugger->Find("Units");
    _debugger->Find("Sdk")->GetComponent<Text>()->SetText(_network.IsInitialized() ? "SDK initialised"
                                                                                   : "SDK not initialised");
    // Nothing in the loop adds units, so this reference stays valid throughout.
    const std::vector<AdNetwork::Unit>& list = _network.Units();
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Rows are made when first needed and reused by index, which works because units are never
      // removed. Row 2 sits 160 units down, and a height of 76 leaves a gap of 4.
      const std::string name = "Row" + std::to_string(i);
      Node* row = units->Find(name);
      if (!row) {
        row = &Rect(*units, name, {0, 1}, {1, 1}, {0.5f, 1}, {0, -static_cast<float>(i) * 80.0f}, {0, 76});
        Label(*row, "", 38, kWhite, TextAlignment::MiddleLeft);
      }
      const AdNetwork::Unit& u = list[i];
      std::string line = std::string(AdKindName(u.kind)) + "  " + u.id + "  " + std::string(AdUnitStateName(u.state));
      if (u.state == AdUnitState::Failed) line += " (" + std::to_string(u.lastError) + ")";
      row->GetComponent<Text>()->SetText(line);
    }
  }
}

}  // namespace sky
