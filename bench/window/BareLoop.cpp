// The floor for the window's figures: a bare SDL loop with a window of the game's size
// that draws N textured quads a frame at a fixed rate, through the same renderer and the
// same SDL_RenderGeometry calls the game uses, and nothing else.
//   kaz-bare-loop QUADS SECONDS [FPS]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Canvas.h"

int main(int argc, char** argv) {
    const int quads = argc > 1 ? std::atoi(argv[1]) : 100;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    const double fps = argc > 3 ? std::atof(argv[3]) : 60.0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "bare: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Window* window =
        SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kaz::Canvas::WIDTH,
                         kaz::Canvas::HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (window == nullptr || renderer == nullptr) {
        std::fprintf(stderr, "bare: %s\n", SDL_GetError());
        return 1;
    }
    // One 100 x 146 card-sized texture, drawn rotated a little, as the table's cards are.
    std::vector<Uint32> pixels(100 * 146, 0xFF3A3AF4U);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, 100, 146);
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 100 * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    for (int i = 0; i < quads; ++i) {
        const float x = static_cast<float>(60 + (i * 97) % 1160);
        const float y = static_cast<float>(60 + (i * 53) % 600);
        const SDL_Color c{255, 255, 255, 255};
        const int base = static_cast<int>(vertices.size());
        vertices.push_back({{x, y}, c, {0, 0}});
        vertices.push_back({{x + 100, y + 8}, c, {1, 0}});
        vertices.push_back({{x + 92, y + 154}, c, {1, 1}});
        vertices.push_back({{x - 8, y + 146}, c, {0, 1}});
        for (const int k : {0, 1, 2, 0, 2, 3}) {
            indices.push_back(base + k);
        }
    }
    const Uint64 frequency = SDL_GetPerformanceFrequency();
    const Uint64 start = SDL_GetPerformanceCounter();
    const double period = 1.0 / fps;
    for (long frame = 0;; ++frame) {
        const double now = static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
        if (now >= seconds) {
            break;
        }
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }
        SDL_SetRenderDrawColor(renderer, 8, 12, 10, 255);
        SDL_RenderClear(renderer);
        SDL_RenderGeometry(renderer, texture, vertices.data(), static_cast<int>(vertices.size()),
                           indices.data(), static_cast<int>(indices.size()));
        SDL_RenderPresent(renderer);
        if (frame == 0) {
            std::printf("bare: first frame\n");  // the start-up figure's floor
            std::fflush(stdout);
        }
        const double next = static_cast<double>(frame + 1) * period;
        const double left =
            next - static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency;
        if (left > 0.001) {
            SDL_WaitEventTimeout(nullptr, static_cast<int>(left * 1000.0));
        }
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
