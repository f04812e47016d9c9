// `vorn play <level-folder> [--packages DIR] [--assets DIR] [--replay FILE] [--seed S] [--speed X]
// [--size WxH] [--headless --frames N] [--screenshot FILE] [--desktop] [--input FILE] [--audio-out FILE]
// [--call-waves] [--trusted] [--trace-actors N] [--record FILE [--record-checkpoints]] [--touch-sim] [--portrait] [--dev] [--perf] [--cheat]
// [--exit-on-end] [--log-view] [--screen-stats] [--shell [--save FILE] [--creep-level N]]`: plays a level through the level host in the frame loop, in an
// SDL window or headless (EGL without a display, a fake clock at 60 frames a second, input from
// a timeline; a build without EGL, such as the aarch64 cross build, plays headless undrawn). The terrain is loaded from the level's terrain text and drawn under the units;
// the GPU-animated units are drawn as their models from the asset catalogue (the other kinds of
// models not yet); a debug view draws rings in their player's colour and the lanes as routes. The
// HUD's canvas (HudPresenter) is drawn over all of it and takes the pointer first; the window's
// focus changes reach the host's focus notice (a window that gets its focus back opens the pause
// menu) and Escape is the back button (it opens or closes the pause menu). --speed X plays X
// times as fast: it is the level source's tick frequency override, so ticks come X times as
// often (at most one a rendered frame) and each is the same fixed step, and a game played at any
// speed is the game its replay plays. --portrait plays the level laid out for a portrait screen
// (720x1280 unless --size says otherwise); --dev turns developer mode on (the HUD's developer
// panel and debug HUD); --perf shows the performance overlay; --cheat (with
// --trusted, never in a multiplayer game) turns the developer cheat keys on; --log-view and
// --screen-stats show the engine log's lines and the screen statistics over the HUD. --shell starts
// the level through the shell's debug starter: the kernel, its services and the app-level scripts
// start first (--save hands them a debug save, --creep-level a creep level) and keep running
// beside the level, which then plays as it would alone, except that its game controller asks the
// scripts' loading hooks (card modules, upgrades, map save data) and the shell's rewarded ads, and
// the scripts' level scene object answers its commands and hears its end, as for a level started
// from `vorn shell`'s menus (their way home ends the command, their restart plays the level
// again). The asset catalogue (the music and the art) comes from --assets, else an `assets`
// folder beside the levels folder.
//
// The level runs as the level scene: its HUD, its level host and the level's game controller
// (stand-alone: no app layer). The HUD's restart reloads the scene (the level starts again from
// the level source) and a request to play another level rewrites the level source and reloads;
// the window, the renderer, the drawing managers and the catalogue persist. The waves wait for
// the HUD's call-wave button unless --call-waves calls each as soon as it waits. At the end of
// the game the HUD runs its victory or defeat sequence and the player stays on the end screen
// (the command's own for a level played alone: the result, "Play again" and "Quit");
// with --exit-on-end the command ends once the sequence has reported the result, with exit code
// 0 after a victory and 3 after a defeat, printing "level result: victory" or "defeat".
//
// With --trace-actors, standard output first gets, for the first N rendered frames of the game,
// one line per actor event dispatched and per renderer call it caused ("frame 3 event UnitSpawn
// entity 12:1 unitType 4 -> SimulationEntity 12:1", "frame 3 gpu SpawnNewUnit(...) -> 1"), so
// that actor definitions can be checked without art.
//
// Standard error: the loading texts as they change. Standard output at the end: the frames run,
// the ticks run, whether and why the game ended, the checkpoint and state hashes. Exit 0; 1 with
#include <memory>

#include <CLI/CLI.hpp>

#include "apps/vorn/Commands.h"
#include "apps/vorn/PlayCommand.h"

namespace VORN::App {

using Playing::PlayOptions;

Command AddPlayCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("play", "Play a level in a window (or headless), its units drawn as animated models");
  auto options = std::make_shared<PlayOptions>();
  parser->add_option("level-folder", options->folder, "The level's folder")->required();
  parser->add_option("--packages", options->packages, "The folder of registry packages");
  parser->add_option("--assets", options->assets, "The asset catalogue's folder (default: assets beside the levels folder)");
  parser->add_option("--replay", options->replay, "Play this replay file instead of the level");
  parser->add_option("--seed", options->seed, "The random seed (default: from the clock)");
  parser->add_option("--speed", options->speed,
                     "Play X times as fast: X times the ticks a second, each the same step, at most one a rendered frame; overrides "
                     "the level's own tick frequency (default 1)")
      ->check(CLI::PositiveNumber & CLI::Range(0.0f, 1000.0f));
  parser->add_option("--size", options->size, "The window or picture size, WIDTHxHEIGHT (default 1280x720, portrait 720x1280)");
  CLI::Option* headless = parser->add_flag("--headless", options->headless, "Draw without a display (EGL), at 60 frames a second of a fake clock");
  CLI::Option* frames = parser->add_option("--frames", options->frames, "Rendered frames to run (needed with --headless)")
                            ->check(CLI::Range(1, 100'000'000));
  headless->needs(frames);
  parser->add_option("--screenshot", options->screenshot, "Write the last frame as PNG")->needs(frames);
  parser->add_flag("--desktop", options->desktop, "Headless: play as on a desktop (Alt-drag rotation and dolly)")->needs(headless);
  parser->add_option("--input", options->input, "A JSON timeline of device events by frame (headless)")->needs(headless);
  parser->add_option("--audio-out", options->audioOut, "Write everything mixed as a WAV file (headless)")->needs(headless);
  parser->add_flag("--call-waves", options->callWaves,
                   "Call each wave as soon as it waits to be called (default: the HUD's call-wave button calls them)");
  parser->add_flag("--trusted", options->trusted, "Trust the level (a level from a folder counts as downloaded: its scripts reach only harmless host commands, and open no address)");
  parser->add_option("--trace-actors", options->traceActors,
                     "Print each actor event and renderer call of the first N rendered frames of the game")
      ->check(CLI::Range(1, 100'000'000));
  CLI::Option* record = parser->add_option("--record", options->record, "Write the played game as a replay file when the command ends");
  record->excludes(parser->get_option("--replay"));
  parser->add_flag("--record-checkpoints", options->recordCheckPoints,
                   "Record both determinism checkpoints of every tick too (for vorn replay --verify)")
      ->needs(record);
  parser->add_flag("--touch-sim", options->touchSim, "Mouse clicks act as taps (the touch controls on a desktop)");
  parser->add_flag("--portrait", options->portrait, "Play the level laid out for a portrait screen (default size 720x1280)");
  parser->add_flag("--dev", options->dev, "Developer mode: the HUD's debug panel and text commands");
  parser->add_flag("--perf", options->perf, "Show the performance overlay (frame times) from the start");
  parser->add_flag("--log-view", options->logView, "Show the engine log's messages on screen, newest on top");
  parser->add_flag("--screen-stats", options->screenStats, "Show the resolution and the frame rates on screen");
  // ---- --shell
  CLI::Option* shell = parser->add_flag("--shell", options->shell,
                                        "Start the level through the shell's debug starter, with the app-level scripts");
  parser->add_option("--save", options->save, "With --shell: a debug save (SaveFile as protobuf JSON) for the scripts")->needs(shell);
  parser->add_option("--creep-level", options->creepLevel, "With --shell: the creep level the scripts' simulation manager gets")
      ->check(CLI::Range(1, 1'000'000))
      ->needs(shell);
  // ---- end of --shell
  parser->add_flag("--cheat", options->cheat,
                   "The developer cheat keys (=, U, I, J, End, Home); needs --trusted, never in a multiplayer game");
  // ---- --multiplayer
  CLI::Option* multiplayer = parser->add_flag(
      "--multiplayer", options->multiplayer,
      "Play against another player: matchmaking for two through the deployment's lobby (vorn serve runs one), the level "
      "waiting for the other player; headless, the --input timeline counts from the game's first frame");
  multiplayer->excludes(parser->get_option("--replay"))->excludes(shell);
  parser->add_option("--deployment", options->deployment,
                     "With --multiplayer: the deployment file naming the lobby (default: deployment.json in the persistent data folder)")
      ->type_name("FILE")
      ->needs(multiplayer);
  // ---- end of --multiplayer
  parser->add_flag("--exit-on-end", options->exitOnEnd,
                   "End once the level's result is reported: exit 0 after a victory, 3 after a defeat");
  return {parser, [options] { return Playing::Play(*options); }};
}

}  // namespace VORN::App
