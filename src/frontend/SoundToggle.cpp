/*
 * Flips a stored sound choice on a tap and redraws both pictures from the store, so the pictures
 * never hold a state of their own. The build method makes the nodes and binds the taps; start
 * looks up the sound manager and shows the stored choices. Only a music change is announced, since
 * effects are checked against the store at each request.
 */
#include "frontend/SoundToggle.h"

#include "data/PreferenceManager.h"
#include "frontend/SoundManager.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/widgets/Button.h"

namespace kaz {

namespace {

// The per-app holder of the music event; its own type, so no other global shares it.
struct ToggleBgEvent {
    Event<bool> event;
};

constexpr float BUTTON_SIZE = 64.0F;
constexpr float BUTTON_GAP = 80.0F;

}  // namespace

SoundToggle::SoundToggle(Node& node) : Component(node) {}

Event<bool>& SoundToggle::onToggleBg(App& app) {
    return app.global<ToggleBgEvent>().event;
}

SoundToggle& SoundToggle::build(Node& parent) {
    Node& root = parent.createChild("SoundToggle");
    SoundToggle& toggle = root.addComponent<SoundToggle>();
    const auto button = [&root](const char* name, float x, const char* sprite) -> Node& {
        Node& node = root.createChild(name);
        node.setPosition({x, 0.0F});
        node.setSize({BUTTON_SIZE, BUTTON_SIZE});
        node.setInteractive(true);
        node.addComponent<Image>(sprite);
        return node;
    };
    // The centres lie at x -40 and 40; with buttons 64 wide that leaves 16 units between them.
    Node& bg = button("BgToggle", -BUTTON_GAP / 2.0F, SPRITE_SOUND_ON);
    Node& sfx = button("SfxToggle", BUTTON_GAP / 2.0F, SPRITE_SFX_ON);
    bg.addComponent<Button>([&toggle] { toggle.toggleBG(); });
    sfx.addComponent<Button>([&toggle] { toggle.toggleSfx(); });
    toggle.mBgToggle = bg.getComponent<Image>();
    toggle.mSfxToggle = sfx.getComponent<Image>();
    return toggle;
}

void SoundToggle::start() {
    // Without a manager the pointer stays null and the buttons still work, just without the tap
    // sound.
    if (Node* found = app().findObject(SoundManager::OBJECT_NAME)) {
        mSoundMgr = found->getComponent<SoundManager>();
    }
    updateSoundState();
}

void SoundToggle::updateSoundState() {
    if (mBgToggle != nullptr) {
        mBgToggle->setSprite(PreferenceManager::isBgSoundEnabled(app()) ? SPRITE_SOUND_ON
                                                                        : SPRITE_SOUND_OFF);
    }
    if (mSfxToggle != nullptr) {
        mSfxToggle->setSprite(PreferenceManager::isSFXEnabled(app()) ? SPRITE_SFX_ON
                                                                     : SPRITE_SFX_OFF);
    }
}

void SoundToggle::toggleSfx() {
    // Played before the choice flips, because playSfx drops the sound while effects are off:
    // switching off is heard, switching on is not.
    if (mSoundMgr != nullptr) {
        mSoundMgr->playSfx(Sfx::TAP);
    }
    PreferenceManager::setIsSFXEnabled(app(), !PreferenceManager::isSFXEnabled(app()));
    updateSoundState();
}

void SoundToggle::toggleBG() {
    if (mSoundMgr != nullptr) {
        mSoundMgr->playSfx(Sfx::TAP);
    }
    // Stored before the event goes out, since a listener that starts music through SoundManager
    // gets its volume from the stored choice.
    PreferenceManager::setIsBgSoundEnabled(app(), !PreferenceManager::isBgSoundEnabled(app()));
    updateSoundState();
    onToggleBg(app()).raise(PreferenceManager::isBgSoundEnabled(app()));
}

}  // namespace kaz
