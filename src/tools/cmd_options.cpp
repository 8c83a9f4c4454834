/*
 * Shows how the player would read a command line, without playing anything. RunOptions removes
 * this command's own leading arguments and gives the rest to ReadStartup, the player's reader,
 * which fills a Startup. When that reader says to play, WriteOptions turns the settings, the names
 * and what each name resolves to into one JSON object. Help and error results skip that step and
 * exit with 1.
 */
#include <cstdio>

#include "player/argv.h"
#include "player/name_forms.h"
#include "player/startup.h"
#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/json.h"

namespace vexa::tools {

namespace {

// Opens and closes the outermost object itself, so the caller passes a fresh writer and can take
// its text as soon as this returns.
void WriteOptions(const Startup& startup, JsonWriter* json) {
  const PlayerOptions& o = startup.options;
  json->BeginObject()
      .Member("loopCount", o.loopCount)
      .Member("parentWindow", o.parentWindow)
      .Member("rateNumerator", o.rateNumerator)
      .Member("rateDenominator", o.rateDenominator)
      .Member("soundTrack", o.soundTrack)
      .Member("simulatedReadSpeed", o.simulatedReadSpeed)
      .Member("readBufferSize", o.readBufferSize)
      .Member("disabledControls", o.disabledControls)
      .Member("windowStyle", o.windowStyle)
      .Member("alwaysOnTop", o.alwaysOnTop)
      .Member("useWaveOut", o.useWaveOut)
      .Member("showSummary", o.showSummary)
      .Member("showStatistics", o.showStatistics)
      .Member("keepPlayingWithoutFocus", o.keepPlayingWithoutFocus)
      .Member("blackBackground", o.blackBackground)
      .Member("hideCursor", o.hideCursor)
      .Member("displayX", o.displayX)
      .Member("displayY", o.displayY)
      .Member("widthNumerator", o.widthNumerator)
      .Member("widthDenominator", o.widthDenominator)
      .Member("heightNumerator", o.heightNumerator)
      .Member("heightDenominator", o.heightDenominator)
      .Member("screenWidth", o.screenWidth)
      .Member("screenHeight", o.screenHeight)
      .Member("openFlags", o.openFlags)
      .Member("bufferFlags", o.bufferFlags)
      .Key("modeRequest");
  // The modeRequest key is already written, so each branch must supply exactly one value. Null
  // tells a missing request apart from one whose numbers are zero.
  if (o.hasModeRequest) {
    json->BeginObject()
        .Member("width", o.modeRequest.width)
        .Member("height", o.modeRequest.height)
        .Member("depth", o.modeRequest.depth)
        .EndObject();
  } else {
    json->Null();
  }
  // The files and opens arrays both walk startup.names in order, so entries at the same position
  // belong to the same name.
  json->Member("listMode", startup.listMode).Key("files").BeginArray();
  for (const std::string& name : startup.names) json->String(PathFromName(name));
  json->EndArray().Key("opens").BeginArray();
  for (const std::string& name : startup.names) {
    const MovieSource source = ResolveName(name);
    // The shape of an entry tells the kinds apart: a plain string is a whole file, an object with
    // self holds an offset only, and an object with file and offset points inside another file. A
    // new kind needs a case here, or its name would add no entry and shift the later ones out of
    // step with files.
    switch (source.kind) {
      case MovieSource::Kind::kFile:
        json->String(source.path);
        break;
      case MovieSource::Kind::kSelf:
        json->BeginObject().Key("self").Unsigned(source.offset).EndObject();
        break;
      case MovieSource::Kind::kInsideFile:
        json->BeginObject()
            .Member("file", source.path)
            .Key("offset")
            .Unsigned(source.offset)
            .EndObject();
        break;
    }
  }
  json->EndArray().EndObject();
}

int RunOptions(const std::vector<std::string>& arguments) {
  // The player's own arguments follow the first one that is not an option of this command.
  Arguments given;
  // The option table is empty because this command has no switches of its own. A code of 0 or more
  // means the run ends here with that exit code.
  if (const int code = ReadArguments(kOptionsCommand, arguments, {}, &given,
                                     OperandOrder::kFirstEndsOptions);
      code >= 0) {
    return code;
  }
  Startup startup;
  JsonWriter json;
  // The system's option sources are passed along with the operands, so the output can differ
  // between machines for the same arguments.
  switch (ReadStartup(given.operands, SystemOptionSources(), &startup)) {
    case StartupResult::kHelp:
      // A fixed object is enough here, as no settings are shown for a help request.
      std::printf("{ \"help\": true }\n");
      return 1;
    case StartupResult::kError:
      std::fprintf(stderr, "vexa options: %s\n", startup.error.c_str());
      return 1;
    case StartupResult::kPlay:
      // The object is built in full before it is printed, so standard output gets it in one piece.
      WriteOptions(startup, &json);
      std::printf("%s\n", json.text().c_str());
      return 0;
  }
  // Reached only if the result is none of the three cases above.
  return 1;
}

}  // namespace

const Command kOptionsCommand = {
    "options", "show how vexaplay reads a command line",
    "Usage: vexa options [--] ARGUMENTS...\n"
    "Reads ARGUMENTS exactly as vexaplay would (its built-in command line and the profile's\n"
    "extra switches included) and prints the settings, the names and what each name opens as\n"
    "one JSON object. Prints { \"help\": true } and exits with 1 where vexaplay would show its\n"
    "help text. Everything from the first argument that does not start with '-' goes to the\n"
    "reader; put '--' first to pass one that does (such as 'vexa options -- --help').\n",
    RunOptions};

}  // namespace vexa::tools
