// kaz-art --out DIR [--scale S]: writes each picture of the art book to DIR as a PNG (the
// name with '/' as '_'), the 54 card faces as the deck dresses them, and sheet.png with
// everything on a neutral ground. Prints how long drawing the whole book took.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cards/Card.h"
#include "cards/CardSymbols.h"
#include "cards/Deck.h"
#include "platform/App.h"
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/render/art/ArtBook.h"
#include "platform/render/art/ArtSheet.h"

namespace {

int usage() {
    std::cerr << "usage: kaz-art --out DIR [--scale S]   (S from 0.25 to 8, default 1)\n";
    return 2;
}

std::string fileName(std::string name) {
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name.append(".png");
}

// The parts of one card node, in drawing order, as the window draws them: the card body
// first, then the node's own parts, and the colour's shape cue over the field.
std::vector<kaz::CardPart> partsOf(const kaz::Card& card) {
    std::vector<kaz::CardPart> parts;
    parts.push_back({"card/frame", {}, {kaz::Card::WIDTH, kaz::Card::HEIGHT}});
    for (const auto& child : card.node().children()) {
        if (!child->activeSelf()) {
            continue;
        }
        const auto* image = child->getComponent<kaz::Image>();
        if (image == nullptr) {
            continue;
        }
        const bool turned = std::abs(std::abs(child->rotation().z) - 180.0F) < 1.0F;
        parts.push_back(
            {image->sprite(), child->position(), child->size(), child->color(), turned});
        if (child->name() == "color") {
            const char* cues[] = {"card/cue/red", "card/cue/green", "card/cue/blue",
                                  "card/cue/yellow", "card/cue/wild"};
            const auto colour = static_cast<std::size_t>(card.COLOR);
            parts.push_back({cues[colour < 4 ? colour : 4], {0.0F, -48.0F}, {16.0F, 16.0F}});
        }
    }
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    float scale = 1.0F;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            char* end = nullptr;
            scale = std::strtof(argv[++i], &end);
            if (end == nullptr || *end != '\0' || !(scale >= 0.25F && scale <= 8.0F)) {
                return usage();
            }
        } else {
            return usage();
        }
    }
    if (out.empty()) {
        return usage();
    }
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::cerr << "kaz-art: cannot make " << out << ": " << ec.message() << "\n";
        return 1;
    }

    const kaz::ArtBook book;
    const auto started = std::chrono::steady_clock::now();
    std::vector<kaz::Bitmap> drawn;
    std::vector<std::pair<double, std::string>> costs;
    for (const kaz::SpriteInfo& sprite : book.catalogue()) {
        const auto before = std::chrono::steady_clock::now();
        kaz::DrawnSprite result = book.draw(sprite.name, scale);
        costs.emplace_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                .count(),
            sprite.name);
        if (!result.ok()) {
            std::cerr << "kaz-art: " << result.error << "\n";
            return 1;
        }
        drawn.push_back(std::move(result.bitmap));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    std::cout << "drew " << drawn.size() << " pictures at scale " << scale << " in " << ms
              << " ms; the costliest:";
    std::sort(costs.rbegin(), costs.rend());
    for (std::size_t i = 0; i < 5 && i < costs.size(); ++i) {
        std::cout << " " << costs[i].second << " " << costs[i].first << " ms";
    }
    std::cout << "\n";

    std::string error;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const std::string path = (std::filesystem::path(out) / fileName(book.catalogue()[i].name));
        if (!kaz::writePng(drawn[i], path, error)) {
            std::cerr << "kaz-art: " << error << "\n";
            return 1;
        }
    }

    // The deck's own cards, dressed by the game's deck.
    auto app = kaz::App::headless(1);
    kaz::Node& root = app->sceneRoot().createChild("CardMgr");
    auto& deck = root.addComponent<kaz::Deck>();
    app->runFrame();
    kaz::SheetSection faces{"The deck as the table shows it", {}, {}};
    for (kaz::Card* card : deck.mCards) {
        card->turnUpCard(true);
        faces.extra.push_back(
            kaz::composeParts(book, partsOf(*card), {kaz::Card::WIDTH, kaz::Card::HEIGHT}, scale));
    }
    // A dimmed card and a back for comparison.
    deck.mCards.front()->disable();
    faces.extra.push_back(kaz::composeParts(book, partsOf(*deck.mCards.front()),
                                            {kaz::Card::WIDTH, kaz::Card::HEIGHT}, scale));
    deck.mCards.front()->turnUpCard(false);
    faces.extra.push_back(kaz::composeParts(book, partsOf(*deck.mCards.front()),
                                            {kaz::Card::WIDTH, kaz::Card::HEIGHT}, scale));
    for (std::size_t i = 0; i < 54 && i < faces.extra.size(); ++i) {
        const std::string path =
            (std::filesystem::path(out) / ("deck_" + std::to_string(i) + ".png"));
        if (!kaz::writePng(faces.extra[i], path, error)) {
            std::cerr << "kaz-art: " << error << "\n";
            return 1;
        }
    }

    std::vector<kaz::SheetSection> sections;
    sections.push_back(std::move(faces));
    const auto group = [&](std::string title, auto pick) {
        kaz::SheetSection s{std::move(title), {}, {}};
        for (const kaz::SpriteInfo& sprite : book.catalogue()) {
            if (pick(sprite.name)) {
                s.names.push_back(sprite.name);
            }
        }
        sections.push_back(std::move(s));
    };
    const auto startsWith = [](const std::string& s, std::string_view p) {
        return s.rfind(p, 0) == 0;
    };
    group("Card parts", [&](const std::string& n) { return startsWith(n, "card/"); });
    group("Players", [&](const std::string& n) { return startsWith(n, "avatar"); });
    group("Table", [&](const std::string& n) {
        return startsWith(n, "BG") || startsWith(n, "arrows") || startsWith(n, "picker") ||
               startsWith(n, "timer") || startsWith(n, "badge") || startsWith(n, "plate") ||
               startsWith(n, "effect") || startsWith(n, "hint") || n == "pixel";
    });
    group("Dialogs, buttons, icons", [&](const std::string& n) {
        return startsWith(n, "dialog") || startsWith(n, "button") || startsWith(n, "icon") ||
               startsWith(n, "Sound") || startsWith(n, "Sfx");
    });
    group("Result and title", [&](const std::string& n) {
        return startsWith(n, "result") || startsWith(n, "place") || startsWith(n, "glow") ||
               startsWith(n, "title") || n == "loader";
    });
    // One sheet per section as well, easier to look at than the whole.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const kaz::Bitmap part = kaz::contactSheet(book, {sections[i]}, scale);
        const std::string path =
            std::filesystem::path(out) / ("sheet-" + std::to_string(i + 1) + ".png");
        if (part.empty() || !kaz::writePng(part, path, error)) {
            std::cerr << "kaz-art: cannot write " << path << ": " << error << "\n";
            return 1;
        }
    }
    const kaz::Bitmap sheet = kaz::contactSheet(book, sections, scale);
    const std::string sheetPath = std::filesystem::path(out) / "sheet.png";
    if (sheet.empty() || !kaz::writePng(sheet, sheetPath, error)) {
        std::cerr << "kaz-art: cannot write the sheet: " << error << "\n";
        return 1;
    }
    std::cout << "wrote " << drawn.size() << " pictures, 54 faces and " << sheetPath << "\n";
    return 0;
}
