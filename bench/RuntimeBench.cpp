// One frame of the runtime under load: 1,000 running tweens on 1,000 nodes and 1,000
// pending delayed calls, on a manual clock at 60 frames a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Owner.h"

namespace {

constexpr int kTweens = 1000;
constexpr int kCalls = 1000;
constexpr double kStep = 1.0 / 60.0;

struct Loaded {
    std::unique_ptr<kaz::App> app = kaz::App::headless(1);
    kaz::Owner owner{*app};

    // rolling: every call re-arms itself one second later, so about 17 run in each frame
    // and 1,000 stay pending; otherwise all are due far in the future.
    explicit Loaded(bool rolling) {
        kaz::Node& root = app->sceneRoot();
        for (int i = 0; i < kTweens; ++i) {
            kaz::Node& node = root.createChild(std::to_string(i));
            // Long enough never to finish during the run; each kind in turn.
            switch (i % 4) {
                case 0:
                    app->tweens().scale(node, {2.0F, 2.0F}, 1e6F).ease(kaz::Ease::OutBack);
                    break;
                case 1:
                    app->tweens().move(node, {100.0F, 50.0F}, 1e6F).ease(kaz::Ease::InOutQuad);
                    break;
                case 2:
                    app->tweens().rotate(node, {0.0F, 0.0F, 360.0F}, 1e6F);
                    break;
                default:
                    app->tweens().color(node, kaz::kBlack, 1e6F);
                    break;
            }
        }
        for (int i = 0; i < kCalls; ++i) {
            const double first = rolling ? static_cast<double>(i) / kCalls : 1e6 + i;
            arm(std::to_string(i % 50), first, rolling);
        }
    }

    void arm(const std::string& name, double delay, bool rolling) {
        owner.invoke(name, delay, [this, name, rolling] {
            if (rolling) {
                arm(name, 1.0, true);
            }
        });
    }

    void frame() {
        app->manualClock()->skip(kStep);
        app->runFrame();
    }
};

// Argument 0: every call is due far in the future; 1: calls fire and re-arm.
void runtimeFrame(benchmark::State& state) {
    Loaded loaded(state.range(0) != 0);
    for (auto _ : state) {
        loaded.frame();
    }
    state.counters["tweens"] = static_cast<double>(loaded.app->tweens().count());
    state.counters["calls"] = static_cast<double>(loaded.app->calls().pendingCount());
}

}  // namespace

BENCHMARK(runtimeFrame)->ArgName("callsFiring")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
