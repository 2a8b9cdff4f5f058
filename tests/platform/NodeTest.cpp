// The scene graph and component lives: activity, removal, order, transforms, hits, copies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/App.h"
#include "platform/Recorder.h"
#include "platform/Widgets.h"

namespace kaz {
namespace {

using testing::Recorder;
using Log = std::vector<std::string>;

// Each test builds a small node tree under the root of a fresh headless app, changes it, and
// checks the result at once or after running frames. Activity changes show up immediately, while
// start, update and removal need a frame, so the order of change, runFrame and check matters.
// Recorder components append to the shared log, and comparing the whole log catches steps that are
// missing, repeated or out of order. Where a test needs a component to act or look at a certain
// moment, it defines a local Component type with the hook it needs.
struct NodeFixture : ::testing::Test {
    Log log;  // first, so that it outlives the app whose components write to it
    std::unique_ptr<App> app = App::headless(1);
    Node& root() { return app->sceneRoot(); }
};

TEST_F(NodeFixture, ComponentLifeFollowsItsNodeAndStartsBeforeTheFirstUpdate) {
    Node& node = root().createChild("thing");
    auto& recorder = node.addComponent<Recorder>(log, "c");
    // Waking and enabling happen inside addComponent, before any frame has run.
    EXPECT_EQ(log, (Log{"c awake", "c enable"}));

    app->runFrame();
    EXPECT_EQ(log, (Log{"c awake", "c enable", "c start", "c update"}));

    node.setActive(false);
    app->runFrame();
    node.setActive(true);
    app->runFrame();
    // Frame one updates, frame two finds the node inactive, frame three updates again: 1 + 0 + 1 =
    // 2. The counter is needed here because Recorder logs its first update only.
    EXPECT_EQ(recorder.updates, 2);  // none while inactive, start only once
    node.destroy();
    app->runFrame();
    // After the removing frame only the log is read, since the recorder reference no longer refers
    // to a living component.
    EXPECT_EQ(log, (Log{"c awake", "c enable", "c start", "c update", "c disable", "c enable",
                        "c disable", "c destroy"}));
}

TEST_F(NodeFixture, ComponentsEndedDuringTheUpdatesMissTheirTurnAndNewOnesWaitAFrame) {
    // The first component to update disables every other counter, removes one node and
    // adds a new counter: the rest of the same pass must see all of that.
    struct Counter : Component {
        explicit Counter(Node& n) : Component(n) {}
        void update(float /*dt*/) override { ++updates; }
        int updates = 0;
    };
    struct Meddler : Component {
        explicit Meddler(Node& n) : Component(n) {}
        void update(float /*dt*/) override {
            if (meddle) {
                // The exchange empties meddle before the call, so the action runs in a single
                // frame and later updates skip it.
                std::exchange(meddle, nullptr)();
            }
        }
        std::function<void()> meddle;
    };
    // The meddler is created before the counters because the test relies on it updating first; a
    // counter that had its turn earlier would reach 2 instead of staying at 1.
    auto& meddler = root().createChild("meddler").addComponent<Meddler>();
    std::vector<Counter*> counters;
    for (int i = 0; i < 10; ++i) {
        counters.push_back(&root()
                                .createChild(std::string("c").append(std::to_string(i)))
                                .addComponent<Counter>());
    }
    app->runFrame();  // every counter starts and updates once
    Counter* late = nullptr;
    // Set after the first frame, so that every counter has one ordinary update behind it when the
    // meddling happens in the second.
    meddler.meddle = [&] {
        // Disables indices 0, 2, 4, 6 and 8, which leaves the odd ones to keep counting.
        for (std::size_t i = 0; i < counters.size(); i += 2) {
            counters[i]->setEnabled(false);
        }
        counters[1]->node().destroy();  // still there until the frame ends
        late = &root().createChild("late").addComponent<Counter>();
    };
    app->runFrame();
    // Created in the middle of the pass, the new counter must not be picked up by that same pass.
    EXPECT_EQ(late->updates, 0);
    app->runFrame();
    std::vector<int> updates;
    // Begins at 2 because counters[1] points to a component that went with its node at the end of
    // the second frame.
    for (std::size_t i = 2; i < counters.size(); ++i) {
        updates.push_back(counters[i]->updates);
    }
    // Even indices updated in frame one only, giving 1; odd ones updated in all three frames,
    // giving 3. The late counter saw just the third frame.
    EXPECT_EQ(updates, (std::vector<int>{1, 3, 1, 3, 1, 3, 1, 3}));
    EXPECT_EQ(late->updates, 1);
    EXPECT_EQ(root().find("c1"), nullptr);
}

TEST_F(NodeFixture, OnlyComponentsThatUpdateStayInTheFramesUpdates) {
    // Overrides start but not update, which is what lets the app drop it from the updates.
    struct Quiet : Component {
        explicit Quiet(Node& n) : Component(n) {}
        void start() override { ++starts; }
        int starts = 0;
    };
    struct Ticker : Component {
        explicit Ticker(Node& n) : Component(n) {}
        void update(float /*dt*/) override { ++updates; }
        int updates = 0;
    };
    auto& quiet = root().createChild("quiet").addComponent<Quiet>();
    auto& ticker = root().createChild("ticker").addComponent<Ticker>();
    // Both are counted at first; the quiet one has left the count by the time two frames have run.
    EXPECT_EQ(app->liveComponentCount(), 2U);
    app->runFrame();
    app->runFrame();
    EXPECT_EQ(app->liveComponentCount(), 1U);
    EXPECT_EQ(quiet.starts, 1);
    EXPECT_EQ(ticker.updates, 2);
    // Left out of the updates, a quiet component still ends and comes back as before.
    quiet.node().setActive(false);
    quiet.node().setActive(true);
    ticker.node().setActive(false);
    app->runFrame();
    // The ticker is inactive and the quiet component was already left out, so nothing remains to
    // update.
    EXPECT_EQ(app->liveComponentCount(), 0U);
    ticker.node().setActive(true);
    app->runFrame();
    // Two updates before the pause, none during it and one after it make 3.
    EXPECT_EQ(ticker.updates, 3);
    EXPECT_EQ(quiet.starts, 1);
    // Being live and being counted for updates are separate: the quiet component is live here
    // although it no longer takes part in the updates.
    EXPECT_TRUE(quiet.isLive());
}

TEST_F(NodeFixture, AnInactiveAncestorDisablesEveryComponentBelowIt) {
    Node& panel = root().createChild("panel");
    Node& inner = panel.createChild("dlg");
    inner.addComponent<Recorder>(log, "inner");
    panel.setActive(false);
    EXPECT_FALSE(inner.activeInHierarchy());
    EXPECT_TRUE(inner.activeSelf());
    // The node is already off through its parent, so clearing its own flag logs no second disable.
    inner.setActive(false);
    panel.setActive(true);  // still off: its own flag is off
    EXPECT_EQ(log, (Log{"inner awake", "inner enable", "inner disable"}));
    // With the parent on again, the node's own flag was the last thing holding it back, and the
    // enable comes without waiting for a frame.
    inner.setActive(true);
    EXPECT_EQ(log.back(), "inner enable");
}

TEST_F(NodeFixture, AComponentAddedUnderAnInactiveNodeWakesButWaitsToStart) {
    Node& hidden = root().createChild("hidden");
    hidden.setActive(false);
    auto& recorder = hidden.addComponent<Recorder>(log, "c");
    app->runFrame();
    // A whole frame passes and still only the wake is logged: enable, start and update all depend
    // on the node being active in the hierarchy.
    EXPECT_EQ(log, (Log{"c awake"}));
    hidden.setActive(true);
    app->runFrame();
    EXPECT_EQ(log, (Log{"c awake", "c enable", "c start", "c update"}));
    EXPECT_EQ(recorder.updates, 1);
}

TEST_F(NodeFixture, DestroyWaitsForTheEndOfTheFrameAndTakesTheSubtree) {
    Node& card = root().createChild("card");
    card.createChild("face").addComponent<Recorder>(log, "face");
    Owner owner(*app);
    bool seenDuringFrame = false;
    // With no delay the action runs inside the coming runFrame, so the lookup after destroy shows
    // what other code in that frame would see.
    owner.invoke("check", 0.0, [&] {
        card.destroy();
        card.destroy();  // twice is once
        seenDuringFrame = root().find("card") != nullptr;
    });
    app->runFrame();
    EXPECT_TRUE(seenDuringFrame);
    EXPECT_EQ(root().find("card"), nullptr);
    // The face still starts and updates in the frame that removes its parent, and the two destroy
    // calls yield one disable and one destroy.
    EXPECT_EQ(log, (Log{"face awake", "face enable", "face start", "face update", "face disable",
                        "face destroy"}));
}

TEST_F(NodeFixture, DestroyingAParentAndItsChildInOneFrameIsSafe) {
    Node& parent = root().createChild("parent");
    Node& child = parent.createChild("child");
    // The child is asked for first and then covered again by its parent's removal, so the end of
    // the frame meets the same node by two routes.
    child.destroy();
    parent.destroy();
    app->runFrame();
    EXPECT_EQ(root().childCount(), 0U);
}

TEST_F(NodeFixture, FarewellsSeeTheWholeSubtreeStillThere) {
    // Every onDisable and onDestroy below a removed node runs before any of it is freed.
    struct Looker : Component {
        // The result goes to a bool owned by the test, because the component itself is gone when
        // the test looks.
        Looker(Node& node, bool& sawChild) : Component(node), mSawChild(sawChild) {}
        void onDestroy() override { mSawChild = node().find("child/grandchild") != nullptr; }
        bool& mSawChild;
    };
    // Starts as false, so a farewell that never runs fails the test as well.
    bool sawChild = false;
    Node& parent = root().createChild("parent");
    parent.createChild("child").createChild("grandchild").addComponent<Recorder>(log, "g");
    parent.addComponent<Looker>(sawChild);
    parent.destroy();
    app->runFrame();
    EXPECT_TRUE(sawChild);
}

TEST_F(NodeFixture, FindsByNameAndPath) {
    Node& dialog = root().createChild("mQuitDlg");
    Node& dlg = dialog.createChild("dlg");
    Node& yes = dlg.createChild("yes");
    EXPECT_EQ(dialog.find("dlg"), &dlg);
    EXPECT_EQ(dialog.find("dlg/yes"), &yes);
    // A plain name matches direct children only; yes is a grandchild of the dialog and needs the
    // path or findDeep.
    EXPECT_EQ(dialog.find("yes"), nullptr);
    EXPECT_EQ(dialog.find("dlg/no"), nullptr);
    EXPECT_EQ(root().findDeep("yes"), &yes);
    EXPECT_EQ(app->findObject("yes"), &yes);
}

TEST_F(NodeFixture, SiblingOrderIsDrawingOrder) {
    Node& a = root().createChild("a");
    Node& b = root().createChild("b");
    Node& c = root().createChild("c");
    // The order goes from a b c to b c a here, then to c b a when c moves first, and to c a b when
    // b is clamped to the end, which leaves a at index 1.
    a.setAsLastSibling();
    EXPECT_EQ(root().child(2).name(), "a");
    c.setAsFirstSibling();
    EXPECT_EQ(root().child(0).name(), "c");
    b.setSiblingIndex(99);  // clamped to the end
    EXPECT_EQ(root().child(2).name(), "b");
    EXPECT_EQ(a.siblingIndex(), 1U);
}

TEST_F(NodeFixture, SetParentMovesOwnershipAndRefusesCycles) {
    Node& from = root().createChild("from");
    Node& to = root().createChild("to");
    Node& moving = from.createChild("moving");
    moving.addComponent<Recorder>(log, "m");
    // The new parent is inactive, so the move itself must disable the recorder.
    to.setActive(false);
    moving.setParent(to);
    EXPECT_EQ(moving.parent(), &to);
    EXPECT_EQ(from.childCount(), 0U);
    EXPECT_EQ(log, (Log{"m awake", "m enable", "m disable"}));  // one change, no flicker
    // The target already lies below the node to be moved, so the call leaves the tree as it was.
    to.setParent(moving);                                       // would make a cycle
    EXPECT_EQ(to.parent(), &root());
}

TEST_F(NodeFixture, WorldTransformComposesPositionRotationAndScale) {
    Node& table = root().createChild("table");
    table.setPosition({100.0F, 50.0F});
    table.setRotationZ(90.0F);
    table.setScale(2.0F);
    Node& card = table.createChild("card");
    card.setPosition({10.0F, 0.0F});
    // The card's (10, 0) is scaled by 2 to (20, 0), turned by 90 degrees to (0, 20) and shifted by
    // (100, 50), which gives (100, 70).
    const Vec2 world = card.worldPosition();
    EXPECT_NEAR(world.x, 100.0F, 1e-4F);
    EXPECT_NEAR(world.y, 70.0F, 1e-4F);
    // The way back: (80, 50) less (100, 50) is (-20, 0), turned by -90 degrees it is (0, 20), and
    // halved it is (0, 10).
    card.setWorldPosition({80.0F, 50.0F});
    EXPECT_NEAR(card.position().x, 0.0F, 1e-4F);
    EXPECT_NEAR(card.position().y, 10.0F, 1e-4F);
}

TEST_F(NodeFixture, HitTestFindsTheTopmostActiveInteractiveNode) {
    Node& under = root().createChild("under");
    under.setSize({100.0F, 100.0F});
    under.setInteractive(true);
    Node& over = root().createChild("over");
    over.setSize({100.0F, 100.0F});
    over.setPosition({60.0F, 0.0F});
    over.setInteractive(true);
    Node& decoration = root().createChild("label");  // not interactive: never hit
    decoration.setSize({500.0F, 500.0F});

    // Sizes spread around the position, so under covers x from -50 to 50 and over from 10 to 110.
    // Both contain 40, and the later sibling wins because it is drawn on top.
    EXPECT_EQ(root().hitTest({40.0F, 0.0F}), &over);
    EXPECT_EQ(root().hitTest({-40.0F, 0.0F}), &under);
    // The label reaches to x = 250 and contains this point, yet it must neither be hit nor block.
    EXPECT_EQ(root().hitTest({200.0F, 0.0F}), nullptr);
    over.setActive(false);
    EXPECT_EQ(root().hitTest({40.0F, 0.0F}), &under);
    over.setActive(true);
    over.setScale(0.0F);  // a node scaled to nothing covers nothing
    EXPECT_EQ(root().hitTest({40.0F, 0.0F}), &under);

    // A clipping viewport hides what of its content lies outside it, also from taps.
    Node& viewport = root().createChild("viewport");
    viewport.setSize({50.0F, 50.0F});
    viewport.setPosition({0.0F, 300.0F});
    viewport.setClipsChildren(true);
    Node& row = viewport.createChild("row");
    row.setSize({400.0F, 20.0F});
    row.setInteractive(true);
    // The viewport shows x from -25 to 25, while the row runs from -200 to 200. The point at 10
    // lies in both; the one at 150 lies in the row alone and is cut off.
    EXPECT_EQ(root().hitTest({10.0F, 300.0F}), &row);
    EXPECT_EQ(root().hitTest({150.0F, 300.0F}), nullptr);
    EXPECT_TRUE(viewport.cloneUnder(root()).clipsChildren());
}

TEST_F(NodeFixture, TapReachesAPartlyCoveredNodeWhereItShows) {
    // Two cards of a hand: the second covers most of the first.
    std::vector<Recorder*> cards;
    for (int i = 0; i < 2; ++i) {
        Node& card = root().createChild("card" + std::to_string(i));
        card.setSize({100.0F, 146.0F});
        // The second card begins at 70.85 - 50 = 20.85, so the first one shows from x = -50 to
        // 20.85.
        card.setPosition({70.85F * static_cast<float>(i), 0.0F});
        card.setInteractive(true);
        cards.push_back(&card.addComponent<Recorder>(log, "card"));
    }
    Node& cover = root().createChild("fullyCovered");
    cover.setSize({10.0F, 10.0F});
    cover.setInteractive(true);
    // Placed behind both cards, its area from -5 to 5 lies wholly inside the first card, which
    // leaves no point where a tap could reach it.
    cover.setAsFirstSibling();

    EXPECT_TRUE(app->input().tap(cards[0]->node()));
    EXPECT_FALSE(app->input().tap(cover));
    app->runFrame();
    EXPECT_EQ(cards[0]->taps, 1);
    EXPECT_EQ(cards[1]->taps, 0);
}

TEST_F(NodeFixture, APressReleasedOverAnotherNodeIsNoTap) {
    Node& button = root().createChild("button");
    button.setSize({50.0F, 50.0F});
    button.setInteractive(true);
    auto& recorder = button.addComponent<Recorder>(log, "b");
    app->input().pointerDown({0.0F, 0.0F});
    // The button ends at x = 25, so the release is far outside it. The frame then runs before the
    // check, so that a tap delivered during the frame would be counted too.
    app->input().pointerUp({300.0F, 0.0F});
    app->runFrame();
    EXPECT_EQ(recorder.taps, 0);
    app->input().tapAt({10.0F, 10.0F});
    app->runFrame();
    EXPECT_EQ(recorder.taps, 1);
}

TEST_F(NodeFixture, ClonesCopyNodesAndCopyableComponentsUnderTheirNewParent) {
    Node& original = root().createChild("card");
    original.setSize({100.0F, 146.0F});
    original.setColor(Color::fromRgba8(244, 58, 58));
    Node& face = original.createChild("imageC");
    face.addComponent<Image>("card/7");
    // Switched off so that the copy has to carry over the node's own flag and not come up active
    // by default.
    face.setActive(false);
    original.addComponent<Recorder>(log, "not copied");

    Node& pile = root().createChild("pile");
    Node& copy = original.cloneUnder(pile);
    EXPECT_EQ(copy.parent(), &pile);
    EXPECT_EQ(copy.size(), original.size());
    EXPECT_EQ(copy.color(), original.color());
    ASSERT_NE(copy.find("imageC"), nullptr);
    EXPECT_FALSE(copy.find("imageC")->activeSelf());
    ASSERT_NE(copy.find("imageC")->getComponent<Image>(), nullptr);
    EXPECT_EQ(copy.find("imageC")->getComponent<Image>()->sprite(), "card/7");
    // Recorder does not override cloneTo, so the copied node comes without one.
    EXPECT_EQ(copy.getComponent<Recorder>(), nullptr);
}

TEST_F(NodeFixture, ACopiedComponentWakesWithTheWholeCopyInPlace) {
    // The card record looks up its face pictures when it wakes.
    struct FindsFace : Component {
        explicit FindsFace(Node& n) : Component(n) {}
        void awake() override {
            Node* face = node().find("face");
            sawFacePicture = face != nullptr && face->getComponent<Image>() != nullptr;
        }
        // Builds a fresh component with sawFacePicture false, so a true value in the copy can come
        // only from the copy's own awake.
        [[nodiscard]] std::unique_ptr<Component> cloneTo(Node& target) const override {
            return std::make_unique<FindsFace>(target);
        }
        bool sawFacePicture = false;
    };
    Node& original = root().createChild("card");
    original.addComponent<FindsFace>();
    original.createChild("face").addComponent<Image>("card/face");
    EXPECT_FALSE(original.getComponent<FindsFace>()->sawFacePicture);  // made before its face

    // The card's component has to wake after the child node and its Image have been copied; waking
    // it as soon as it is made would find no face.
    Node& copy = original.cloneUnder(root());
    EXPECT_TRUE(copy.getComponent<FindsFace>()->sawFacePicture);
}

}  // namespace
}  // namespace kaz
