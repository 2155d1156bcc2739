// Every bad input the game can meet, run through the real executable: a clear line and a clean exit, never a crash.
#include "DdsReader.h"
#include "DdsWriter.h"
#include "SweepSandbox.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;
using sweep::Sandbox;

constexpr int timeLimitSeconds = 60;

// {tree}, {work} and {bin} in arguments and expected lines stand for the sandbox's directories.
std::string expand(std::string text, const Sandbox& sandbox)
{
    const std::map<std::string, std::string> names = {
        {"{tree}", fs::weakly_canonical(sandbox.tree()).string()},
        {"{work}", fs::weakly_canonical(sandbox.work()).string()},
        {"{bin}", fs::weakly_canonical(sandbox.executable.parent_path()).string()}};
    for (const auto& [key, value] : names) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

// ---- Broken asset makers ----

void replaceAsset(Sandbox& sandbox, const std::string& name, const std::string& bytes)
{
    sweep::writeFile(sandbox.asset(name), bytes);
}

void removeAsset(Sandbox& sandbox, const std::string& name)
{
    ASSERT_TRUE(fs::remove(sandbox.asset(name))) << name;
}

std::string binaryGarbage(size_t size)
{
    std::mt19937 generator(20230919u);  // fixed, so a failure reproduces
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xffu);
    return bytes;
}

void truncateAsset(Sandbox& sandbox, const std::string& name)
{
    const std::string bytes = sweep::readFile(sandbox.asset(name));
    replaceAsset(sandbox, name, bytes.substr(0, bytes.size() / 2));
}

void breakMagic(Sandbox& sandbox, const std::string& name)
{
    std::string bytes = sweep::readFile(sandbox.asset(name));
    bytes.replace(0, 4, "DDZ ");
    replaceAsset(sandbox, name, bytes);
}

dds::DdsImage parsedAsset(Sandbox& sandbox, const std::string& name)
{
    const std::string bytes = sweep::readFile(sandbox.asset(name));
    const auto image = dds::parseDds({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    if (!image) throw std::runtime_error("our own texture does not parse: " + name);
    return *image;
}

void writeDds(Sandbox& sandbox, const std::string& name, const dds::DdsImage& image)
{
    const std::vector<uint8_t> encoded = dds::encodeDds(image, dds::DdsHeaderStyle::Dx10);
    replaceAsset(sandbox, name, std::string(encoded.begin(), encoded.end()));
}

// The same texture with its top level only: the game asks for the full chain.
void keepTopLevelOnly(Sandbox& sandbox, const std::string& name)
{
    dds::DdsImage image = parsedAsset(sandbox, name);
    image.levels.resize(1);
    image.data.resize(image.levels[0].size);
    writeDds(sandbox, name, image);
}

// The same size and full chain, stored as plain RGBA8, which the game does not sample from.
void storeAsRgba8(Sandbox& sandbox, const std::string& name)
{
    const dds::DdsImage original = parsedAsset(sandbox, name);
    dds::DdsImage image;
    image.format = dds::format::r8g8b8a8Unorm;
    for (const dds::DdsLevel& level : original.levels) {
        const size_t size = size_t(level.width) * level.height * 4;
        image.levels.push_back({level.width, level.height, image.data.size(), size});
        image.data.resize(image.data.size() + size, 0x80);
    }
    writeDds(sandbox, name, image);
}

// Rewrites every face of the model through edit, dropping the lines that start with dropPrefix.
void editModel(Sandbox& sandbox, const std::string& dropPrefix, const std::function<std::string(std::string)>& edit)
{
    std::string result;
    for (const std::string& line : sweep::splitLines(sweep::readFile(sandbox.asset("assets/models/pistol.obj")))) {
        if (line.rfind(dropPrefix, 0) == 0) continue;
        result += (line.rfind("f ", 0) == 0 ? edit(line) : line) + "\n";
    }
    replaceAsset(sandbox, "assets/models/pistol.obj", result);
}

// "f a/b/c ..." to "f a/b ..." (no normals) or "f a//c ..." (no texture coordinates).
std::string dropFaceField(const std::string& face, int field)
{
    std::string result;
    std::istringstream tokens(face);
    for (std::string token; tokens >> token;) {
        const size_t first = token.find('/');
        const size_t second = first == std::string::npos ? first : token.find('/', first + 1);
        if (second != std::string::npos) {
            token = field == 2 ? token.substr(0, second) : token.substr(0, first) + "/" + token.substr(second);
        }
        result += (result.empty() ? "" : " ") + token;
    }
    return result;
}

// The model cut before its second object: one mesh.
void keepFirstMeshOnly(Sandbox& sandbox)
{
    std::string result;
    int objects = 0;
    for (const std::string& line : sweep::splitLines(sweep::readFile(sandbox.asset("assets/models/pistol.obj")))) {
        if (line.rfind("o ", 0) == 0 && ++objects == 2) break;
        result += line + "\n";
    }
    replaceAsset(sandbox, "assets/models/pistol.obj", result);
}

void writeWindowSettings(Sandbox& sandbox, const std::string& text)
{
    replaceAsset(sandbox, "assets/settings/window.ini", text);
}

// ---- The table ----

struct SweepCase {
    std::string name;
    std::function<void(Sandbox&)> prepare;  // breaks the sandbox; may be empty
    std::vector<std::string> arguments;
    int exitStatus = 0;
    std::vector<std::string> lines;   // line beginnings that must appear, in this order
    std::vector<std::string> absent;  // texts that must appear nowhere in the output
    std::string screenshot;           // the file the run must leave in the working directory ("" none)
    int screenshotWidth = 0;          // its header's size when not 0
    int screenshotHeight = 0;
    bool needsNonRoot = false;   // file permissions do not bind root
    bool endsAtTheError = true;  // a failing run's last line is its error (not so for a file that could
                                 // not be written: the run still shuts down as usual)
};

std::ostream& operator<<(std::ostream& stream, const SweepCase& sweepCase)
{
    return stream << sweepCase.name;
}

const std::string headless = "--run_headless";
const std::string saved = "Screenshot saved to disk";
const std::string started = "LOG:     Subtask 1.9 done. (in ";
const std::string pipelineFailure =
    "ERROR:   Failed to create graphics pipeline. Check console output if there were any problems with shader "
    "compilation! (in ";

std::string loadFailure(const std::string& name)
{
    return "ERROR: Failed to load '" + name + "'. Using default values instead.";
}

// A run that starts up and saves its frame as screenshot.ppm.
SweepCase runs(std::string name, std::function<void(Sandbox&)> prepare, std::vector<std::string> lines = {})
{
    SweepCase sweepCase;
    sweepCase.name = std::move(name);
    sweepCase.prepare = std::move(prepare);
    sweepCase.arguments = {headless};
    sweepCase.lines = std::move(lines);
    sweepCase.lines.push_back(saved);
    sweepCase.screenshot = "screenshot.ppm";
    return sweepCase;
}

// A run that ends with the fatal line given last in lines.
SweepCase stops(std::string name, std::function<void(Sandbox&)> prepare, std::vector<std::string> lines)
{
    SweepCase sweepCase;
    sweepCase.name = std::move(name);
    sweepCase.prepare = std::move(prepare);
    sweepCase.arguments = {headless};
    sweepCase.exitStatus = 1;
    sweepCase.lines = std::move(lines);
    sweepCase.absent = {saved};
    return sweepCase;
}

SweepCase withScreenshotSize(SweepCase sweepCase, int width, int height)
{
    sweepCase.screenshotWidth = width;
    sweepCase.screenshotHeight = height;
    return sweepCase;
}

std::vector<SweepCase> settingsCases()
{
    auto window = [](std::string text) { return [text](Sandbox& s) { writeWindowSettings(s, text); }; };
    std::vector<SweepCase> cases = {
        withScreenshotSize(runs("WindowSettingsEmpty", window("")), 800, 800),
        withScreenshotSize(runs("WindowSettingsBinaryGarbage", window(binaryGarbage(4096))), 800, 800),
        // The line is cut at 200 characters; its tail is a bad line that is skipped, and later keys still count.
        withScreenshotSize(runs("WindowSettingsLineLongerThan200",
                                window("[window]\nwidth = 300\ntitle = " + std::string(400, 'x') + "\nheight = 200\n")),
                           300, 200),
        // A section never closed is a bad line; its keys land in no [window] section.
        withScreenshotSize(runs("WindowSettingsSectionNeverClosed", window("[window\nwidth = 300\nheight = 200\n")),
                           800, 800),
        withScreenshotSize(
            runs("WindowSettingsWrongTypes", window("[window]\nwidth = wide\nheight = 0x100\nfullscreen = maybe\n")),
            800, 256),
        stops("WindowWidthZero", window("[window]\nwidth = 0\nheight = 300\n"),
              {"GLFW error 65540: Invalid window size 0x300", "ERROR:   No GLFW window created. (in "}),
        stops("WindowWidthNegative", window("[window]\nwidth = -5\nheight = 300\n"),
              {"ERROR:   Invalid window size -5x300 in the window settings (in "}),
        // Beyond 32 bits: the default height.
        withScreenshotSize(
            runs("WindowHeightBeyondLong", window("[window]\nwidth = 300\nheight = 99999999999999999999999\n")), 300,
            800),
        stops("WindowWidthBelow128", window("[window]\nwidth = 127\nheight = 300\n"),
              {"ERROR:   VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent are too small "
               "(less than 128) (in "}),
        // A real number where an integer belongs reads its integer part.
        stops("WindowWidthAsHugeReal", window("[window]\nwidth = 1e400\nheight = 300\n"),
              {"ERROR:   VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent are too small "
               "(less than 128) (in "}),
        stops("WindowWidthBeyondTheDevice", window("[window]\nwidth = 100000\nheight = 300\n"),
              {"ERROR:   VkExtent2D passed to crvInitFramework through CrvSwapchainConfig::imageExtent are too large "
               "for the device (more than "}),
        // Beyond 32 bits: the default width, not a wrapped value.
        withScreenshotSize(runs("WindowWidthBeyond32Bits", window("[window]\nwidth = 99999999999\nheight = 300\n")),
                           800, 300),
    };
    return cases;
}

std::vector<SweepCase> commandLineCases()
{
    auto makeDirectory = [](const std::string& name) {
        return [name](Sandbox& s) { fs::create_directories(s.work() / name); };
    };
    std::vector<SweepCase> cases;
    {
        SweepCase c =
            runs("InitCameraNamesADirectory", makeDirectory("settings_dir"), {loadFailure("{work}/settings_dir")});
        c.arguments.insert(c.arguments.end(), {"--init_camera", "{work}/settings_dir"});
        cases.push_back(c);
    }
    {
        SweepCase c =
            runs("InitRendererNamesADirectory", makeDirectory("settings_dir"), {loadFailure("{work}/settings_dir")});
        c.arguments.insert(c.arguments.end(), {"--init_renderer", "{work}/settings_dir"});
        cases.push_back(c);
    }
    {
        SweepCase c = runs("InitCameraMissingFile", nullptr, {loadFailure("{work}/missing_camera.ini")});
        c.arguments.insert(c.arguments.end(), {"--init_camera", "{work}/missing_camera.ini"});
        cases.push_back(c);
    }
    {
        // A relative name is looked up like an asset, from the executable; found nowhere on that walk, it is
        // taken from the working directory, and the console says so.
        SweepCase c = runs("InitRendererRelativeToWorkingDirectory",
                           [](Sandbox& s) { sweep::writeFile(s.work() / "mine.ini", "[renderer]\n"); },
                           {"LOG:     Settings file 'mine.ini' read from the working directory: {work}/mine.ini (in "});
        c.arguments.insert(c.arguments.end(), {"--init_renderer", "mine.ini"});
        c.absent = {"Failed to load"};
        cases.push_back(c);
    }
    {
        SweepCase c = runs("InitRendererUnreadableFile",
                           [](Sandbox& s) {
                               sweep::writeFile(s.work() / "locked.ini", "[renderer]\nwireframe = true\n");
                               fs::permissions(s.work() / "locked.ini", fs::perms::none);
                           },
                           {loadFailure("{work}/locked.ini")});
        c.arguments.insert(c.arguments.end(), {"--init_renderer", "{work}/locked.ini"});
        c.needsNonRoot = true;
        cases.push_back(c);
    }
    for (const std::string option : {"--init_camera", "--init_renderer", "--filename"}) {
        // The option is the last argument: it has no value and counts as absent.
        SweepCase c = runs("TrailingOptionWithoutValue" + std::string(option == "--filename"      ? "Filename"
                                                                      : option == "--init_camera" ? "InitCamera"
                                                                                                  : "InitRenderer"),
                           nullptr);
        c.arguments.push_back(option);
        c.absent = {"ERROR"};
        cases.push_back(c);
    }
    {
        SweepCase c = runs("RepeatedOptionKeepsTheLastValue", nullptr);
        c.arguments.insert(c.arguments.end(), {"--filename", "first", "--filename", "second", "--run_headless"});
        c.screenshot = "second.ppm";
        cases.push_back(c);
    }
    {
        SweepCase c = runs("UnknownOptionsAreIgnored", nullptr);
        c.arguments.insert(c.arguments.end(), {"--RUN_HEADLESS", "-x", "--filename=other", "--", ""});
        c.absent = {"ERROR"};
        cases.push_back(c);
    }
    // The screenshot's name is checked before any window, like every output's.
    {
        SweepCase c =
            stops("FilenameIntoAMissingDirectory", nullptr,
                  {"ERROR:   --filename 'no_such_dir/shot': the directory 'no_such_dir' does not exist (in "});
        c.arguments.insert(c.arguments.end(), {"--filename", "no_such_dir/shot"});
        c.exitStatus = 2;
        c.absent = {saved, "Subtask"};
        cases.push_back(c);
    }
    {
        SweepCase c = stops("FilenameNamesAnExistingDirectory", makeDirectory("shot.ppm"),
                            {"ERROR:   --filename 'shot': 'shot.ppm' is a directory (in "});
        c.arguments.insert(c.arguments.end(), {"--filename", "shot"});
        c.exitStatus = 2;
        c.absent = {saved, "Subtask"};
        cases.push_back(c);
    }
    return cases;
}

std::vector<SweepCase> shaderCases()
{
    std::vector<SweepCase> cases;
    const std::vector<std::string> framework = {"texture.vert", "texture.frag", "particles.vert", "particles.frag"};
    const std::vector<std::string> baking = {"lightmap_baking.vert", "lightmap_baking.frag"};
    auto caseName = [](std::string file) {
        std::string name;
        bool upper = true;
        for (char c : file) {
            if (c == '.' || c == '_') {
                upper = true;
                continue;
            }
            name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
        return name;
    };
    const std::string syntaxError = "#version 450\nvoid main() { this is not glsl; }\n";
    for (const std::string& file : framework) {
        const std::string name = "assets/shaders_vk/" + file;
        const std::string stage = file.ends_with(".vert") ? "GLSLANG_STAGE_VERTEX" : "GLSLANG_STAGE_FRAGMENT";
        cases.push_back(stops("ShaderMissing" + caseName(file), [name](Sandbox& s) { removeAsset(s, name); },
                              {"ERROR:   Could not find shader file: " + name + " (in "}));
        cases.push_back(stops(
            "ShaderEmpty" + caseName(file), [name](Sandbox& s) { replaceAsset(s, name, ""); },
            {"ERROR:   Failed to preprocess shader[{tree}/" + name + "] of kind[" + stage + "]", pipelineFailure}));
        cases.push_back(
            stops("ShaderSyntaxError" + caseName(file),
                  [name, syntaxError](Sandbox& s) { replaceAsset(s, name, syntaxError); },
                  {"ERROR:   Failed to parse shader[{tree}/" + name + "] of kind[" + stage + "]", pipelineFailure}));
    }
    // Shaders that compile but declare what their pipeline does not give them: stopped before the driver builds
    // the pipeline (which it may crash on), with a line naming the file and the binding or location.
    struct Misfit {
        std::string caseName;
        std::string file;
        std::string before;  // the line the declaration goes in front of
        std::string declaration;
        std::string mismatch;
    };
    const std::vector<Misfit> misfits = {
        {"ShaderBindingOutsideLayoutTextureFrag", "texture.frag", "layout(location = 0) out vec4 outColor;",
         "layout(set = 3, binding = 9) uniform W { vec4 c; } w;",
         "set 3, binding 9 (uniform block \"W\"): not in the pipeline layout, which has 1 set"},
        {"ShaderBindingOfAnotherTypeParticlesFrag", "particles.frag", "layout(location = 0) out vec4 outColor;",
         "layout(set = 0, binding = 0) uniform sampler2D wrongKind;",
         "set 0, binding 0 (combined image sampler \"wrongKind\"): the pipeline layout has a uniform buffer there"},
        {"ShaderInputWithoutAttributeTextureVert", "texture.vert", "void main()",
         "layout(location = 9) in vec4 missingAttribute;",
         "input location 9 (floating-point \"missingAttribute\"): the vertex input layout has no attribute at "
         "location 9"},
        {"ShaderOutputWithoutAttachmentTextureFrag", "texture.frag", "layout(location = 0) out vec4 outColor;",
         "layout(location = 1) out vec4 secondTarget;",
         "output location 1 (floating-point \"secondTarget\"): the render pass has 1 colour attachment"},
    };
    for (const Misfit& misfit : misfits) {
        const std::string name = "assets/shaders_vk/" + misfit.file;
        cases.push_back(
            stops(misfit.caseName,
                  [name, misfit](Sandbox& s) {
                      std::string text = sweep::readFile(s.asset(name));
                      const size_t at = text.find(misfit.before);
                      if (at == std::string::npos) throw std::runtime_error(name + " no longer has: " + misfit.before);
                      text.insert(at, misfit.declaration + "\n");
                      replaceAsset(s, name, text);
                  },
                  {"ERROR:   Shader[{tree}/" + name + "] does not fit its pipeline: " + misfit.mismatch + " (in ",
                   pipelineFailure}));
    }
    for (const std::string& file : baking) {
        const std::string name = "assets/shaders_vk/" + file;
        cases.push_back(stops("ShaderMissing" + caseName(file), [name](Sandbox& s) { removeAsset(s, name); },
                              {"ERROR:   Could not find shader file: " + name + " (in "}));
        cases.push_back(stops("ShaderEmpty" + caseName(file), [name](Sandbox& s) { replaceAsset(s, name, ""); },
                              {"ERROR:   Could not compile shader file: " + name + " (in "}));
        cases.push_back(stops(
            "ShaderSyntaxError" + caseName(file),
            [name, syntaxError](Sandbox& s) { replaceAsset(s, name, syntaxError); },
            {"LOG:     {tree}/" + name + ":2: error: ", "ERROR:   Could not compile shader file: " + name + " (in "}));
    }
    return cases;
}

std::vector<SweepCase> textureCases()
{
    std::vector<SweepCase> cases;
    const std::vector<std::pair<std::string, std::string>> textures = {{"TilesDiffuse", "tiles_diffuse.dds"},
                                                                       {"TargetDiffuse", "t_16_diffuse.dds"},
                                                                       {"NeutralNormalMap", "neutral_normal_map.dds"},
                                                                       {"TargetNormalMap", "t_16_normal.dds"},
                                                                       {"NeutralLightMap", "neutral_light_map.dds"}};
    for (const auto& [label, file] : textures) {
        const std::string name = "assets/textures/" + file;
        const std::string path = "{tree}/" + name;
        const std::string unreadable = "ERROR:   Unable to load DDS image file from path[" + path + "] (in ";
        cases.push_back(stops("TextureMissing" + label, [name](Sandbox& s) { removeAsset(s, name); },
                              {"ERROR:   Could not find texture file: " + name + " (in "}));
        cases.push_back(
            stops("TextureTruncated" + label, [name](Sandbox& s) { truncateAsset(s, name); }, {unreadable}));
        cases.push_back(stops("TextureWrongMagic" + label, [name](Sandbox& s) { breakMagic(s, name); }, {unreadable}));
        cases.push_back(
            stops("TextureMipChainTooShort" + label, [name](Sandbox& s) { keepTopLevelOnly(s, name); },
                  {"ERROR:   The specificed level[1] is not available in the DDS image file at path[" + path + "]. "}));
        cases.push_back(
            stops("TextureUnsupportedFormat" + label, [name](Sandbox& s) { storeAsRgba8(s, name); },
                  {"ERROR:   Unable to load DDS image file [" + path + "] due to an unsupported format. (in "}));
    }
    return cases;
}

std::vector<SweepCase> modelCases()
{
    const std::string obj = "assets/models/pistol.obj";
    const std::string importFailure = "ERROR:   Could not import mesh from \"{tree}/" + obj + "\" (in ";
    return {
        stops("ModelMissing", [obj](Sandbox& s) { removeAsset(s, obj); },
              {"ERROR:   Could not find model file: " + obj + " (in "}),
        stops("ModelMaterialsMissing", [](Sandbox& s) { removeAsset(s, "assets/models/pistol.mtl"); },
              {"ERROR:   Could not find model file: assets/models/pistol.mtl (in "}),
        stops("ModelEmpty", [obj](Sandbox& s) { replaceAsset(s, obj, ""); }, {importFailure}),
        // The OBJ reader skips what it cannot read, so garbage is an OBJ without meshes: the game runs without it.
        runs("ModelNotAnObj", [obj](Sandbox& s) { replaceAsset(s, obj, binaryGarbage(2048)); },
             {"LOG:     mesh count: 0 (in ",
              "WARNING: The handgun model has 0 meshes instead of 3; only those are drawn. (in "}),
        runs("ModelWithOneMesh", keepFirstMeshOnly,
             {"WARNING: The handgun model has 1 meshes instead of 3; only those are drawn. (in "}),
        runs("ModelWithoutNormals",
             [](Sandbox& s) { editModel(s, "vn ", [](std::string f) { return dropFaceField(f, 2); }); }),
        runs("ModelWithoutTextureCoordinates",
             [](Sandbox& s) { editModel(s, "vt ", [](std::string f) { return dropFaceField(f, 1); }); }),
    };
}

std::vector<SweepCase> lookupCases()
{
    const std::string window = "assets/settings/window.ini";
    SweepCase duplicate = stops("AssetPresentTwiceOnTheWalk",
                                [window](Sandbox& s) { sweep::writeFile(s.tree() / "bin" / window, "[window]\n"); },
                                {"WARNING: Ambiguous asset file path: '" + window + "' (in ",
                                 "WARNING: Found this path at multiple locations. Don't know which one shall be used. "
                                 "Candidates are: (in ",
                                 "LOG:       - {bin}/" + window + " (in ", "LOG:       - {tree}/" + window + " (in ",
                                 "ERROR:   Remove all duplicates to fix this! (in "});
    // The executable outside any project tree: nothing is found, settings fall back, the model is fatal.
    SweepCase outside =
        stops("ExecutableOutsideAnyProject",
              [](Sandbox& s) {
                  const fs::path lonely = s.root() / "lonely" / "taldor";
                  fs::create_directories(lonely.parent_path());
                  fs::rename(s.executable, lonely);
                  s.executable = lonely;
              },
              {loadFailure("assets/settings/window.ini"), loadFailure("assets/settings/camera_front.ini"),
               loadFailure("assets/settings/renderer_standard.ini"),
               "ERROR:   Could not find model file: assets/models/pistol.obj (in "});
    return {duplicate, outside};
}

// ---- Bounded settings and checked output files ----

std::vector<SweepCase> boundsAndWritesCases()
{
    auto window = [](std::string text) { return [text](Sandbox& s) { writeWindowSettings(s, text); }; };
    auto settingsFile = [](std::string name, std::string text) {
        return [name, text](Sandbox& s) { sweep::writeFile(s.work() / name, text); };
    };
    // The game started under a file size limit of 200 KB (ulimit -f counts 512-byte blocks in sh): the
    // console stays far below it, a screenshot does not.
    auto underFileSizeLimit = [](Sandbox& s) {
        const fs::path wrapper = s.executable.parent_path() / "limited";
        sweep::writeFile(wrapper, "#!/bin/sh\nulimit -f 400\nexec \"$(dirname \"$0\")/taldor\" \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_exec, fs::perm_options::add);
        s.executable = wrapper;
    };
    // A run that saves its screenshot and then fails to write the file named by the last line.
    auto writeFails = [](std::string name, std::function<void(Sandbox&)> prepare, std::vector<std::string> extra,
                         std::string errorLine) {
        SweepCase c = runs(std::move(name), std::move(prepare), {});
        c.arguments.insert(c.arguments.end(), extra.begin(), extra.end());
        c.exitStatus = 1;
        c.endsAtTheError = false;
        c.lines.push_back(std::move(errorLine));
        return c;
    };
    std::vector<SweepCase> cases = {
        // 4294968096 is 800 once wrapped to 32 bits; it must read as no value rather than as 800.
        withScreenshotSize(runs("WindowWidthWrappingTo800", window("[window]\nwidth = 4294968096\nheight = 300\n")),
                           800, 300),
        stops("WindowHeightNegative", window("[window]\nwidth = 300\nheight = -1\n"),
              {"ERROR:   Invalid window size 300x-1 in the window settings (in "}),
        writeFails("StateReportOntoAFullDisk", nullptr, {"--state_report", "/dev/full"},
                   "ERROR:   Failed to write the state report '/dev/full': No space left on device (in "),
        writeFails("BenchmarkCsvOntoAFullDisk", nullptr, {"--benchmark_csv", "/dev/full"},
                   "ERROR:   Failed to write the benchmark file '/dev/full': No space left on device (in "),
        writeFails("InputRecordingOntoAFullDisk", nullptr, {"--record_input", "/dev/full"},
                   "ERROR:   Failed to write the input recording '/dev/full': No space left on device (in "),
    };
    {
        // Refused after the first megabyte instead of read forever.
        SweepCase c = runs("InitCameraEndlessDevice", nullptr, {loadFailure("/dev/zero")});
        c.arguments.insert(c.arguments.end(), {"--init_camera", "/dev/zero"});
        cases.push_back(c);
    }
    {
        SweepCase c = runs("InitRendererLargerThanTheBound",
                           settingsFile("huge.ini", "[renderer]\nwireframe = true\n" + std::string(2 << 20, '\n')),
                           {loadFailure("{work}/huge.ini")});
        c.arguments.insert(c.arguments.end(), {"--init_renderer", "{work}/huge.ini"});
        cases.push_back(c);
    }
    {
        SweepCase c = runs("CameraValuesNotFinite",
                           settingsFile("camera.ini", "[camera]\nfov = nan\nnear = inf\nfar = -inf\nyaw = 1e309\n"
                                                      "pitch = 1e39\n"));
        c.arguments.insert(c.arguments.end(), {"--init_camera", "{work}/camera.ini"});
        c.absent = {"ERROR"};
        cases.push_back(c);
    }
    {
        // The screenshot's name leads to a full disk: written in place, and the failure is named.
        SweepCase c =
            stops("ScreenshotOntoAFullDisk", [](Sandbox& s) { fs::create_symlink("/dev/full", s.work() / "shot.ppm"); },
                  {"ERROR:   Failed to write the screenshot 'shot.ppm': No space left on device (in "});
        c.arguments.insert(c.arguments.end(), {"--filename", "shot"});
        c.endsAtTheError = false;
        cases.push_back(c);
    }
    {
        SweepCase c = stops("ScreenshotCutShortByAFileSizeLimit", underFileSizeLimit,
                            {"ERROR:   Failed to write the screenshot 'screenshot.ppm': File too large (in "});
        c.endsAtTheError = false;
        cases.push_back(c);
    }
    {
        // One file that cannot be written does not keep the others from being written.
        SweepCase c = stops("ScreenshotFailsTheReportIsStillWritten",
                            [](Sandbox& s) { fs::create_symlink("/dev/full", s.work() / "shot.ppm"); },
                            {"ERROR:   Failed to write the screenshot 'shot.ppm': No space left on device (in "});
        c.arguments.insert(c.arguments.end(), {"--filename", "shot", "--state_report", "state.json"});
        c.endsAtTheError = false;
        c.screenshot = "state.json";  // the one file the run must leave behind
        cases.push_back(c);
    }
    {
        // A device name is written in place: here the console's own file, after the lines before it.
        SweepCase c = runs("StateReportIntoTheConsole", nullptr);
        c.arguments.insert(c.arguments.end(), {"--state_report", "/dev/stdout"});
        c.lines = {saved, "{", "  \"frames\": 1,"};
        c.absent = {"ERROR"};
        cases.push_back(c);
    }
    return cases;
}

// ---- Input scripts: bounded in size and line length, numbers within range, error lines short and printable ----

// A run refused before any window for its input script, with the ERROR line given.
SweepCase refusesScript(std::string name, std::function<void(Sandbox&)> prepare, std::string script, std::string error)
{
    SweepCase sweepCase;
    sweepCase.name = std::move(name);
    sweepCase.prepare = std::move(prepare);
    sweepCase.arguments = {headless, "--input_script", script};
    sweepCase.exitStatus = 2;
    sweepCase.lines = {"ERROR:   --input_script '" + script + "' " + error};
    sweepCase.absent = {saved, "Subtask"};
    return sweepCase;
}

std::vector<SweepCase> inputScriptCases()
{
    auto script = [](std::string text) {
        return [text](Sandbox& s) { sweep::writeFile(s.work() / "script.txt", text); };
    };
    std::string eightyNuls;
    for (int i = 0; i < 80; ++i) eightyNuls += "\\x00";
    return {
        // Endless NUL bytes: the first line is already too long; memory stays small and the run ends at once.
        refusesScript("InputScriptFromDevZero", nullptr, "/dev/zero",
                      "line 1: longer than 4096 bytes: '" + eightyNuls + "...'"),
        // A huge regular file is read as a stream like any script (sparse, so the sandbox stays small): its NUL
        // bytes make a second line longer than the bound, refused at once.
        refusesScript(
            "InputScriptLargerThan16MB",
            [](Sandbox& s) {
                sweep::writeFile(s.work() / "huge.txt", "1 key press W\n");
                fs::resize_file(s.work() / "huge.txt", 16u * 1024u * 1024u + 1u);
            },
            "huge.txt", "line 2: longer than 4096 bytes: '" + eightyNuls + "...'"),
        // An endless pipe of good lines: read up to the bound, then refused.
        refusesScript(
            "InputScriptEndlessPipe",
            [](Sandbox& s) {
                const fs::path fifo = s.work() / "events.fifo";
                ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                // The writer ends by SIGPIPE once the game stops reading, or after two minutes.
                const std::string writer =
                    "timeout 120 sh -c \"yes '1 scroll 1' > '" + fifo.string() + "'\" > /dev/null 2>&1 &";
                ASSERT_EQ(std::system(writer.c_str()), 0);
            },
            "events.fifo", "is larger than 16777216 bytes"),
        refusesScript("InputScriptLineLongerThan4096",
                      script("1 key press W\n2 key release W # " + std::string(5000, '=') + "\n"), "script.txt",
                      "line 2: longer than 4096 bytes: '2 key release W # " + std::string(62, '=') + "...'"),
        refusesScript("InputScriptUnprintableKeyName", script("1 key press \x1b[31mW\x7f\n"), "script.txt",
                      "line 1: unknown key name '\\x1b[31mW\\x7f'"),
        refusesScript("InputScriptLongWordQuotedByItsStart", script("1 " + std::string(300, 'j') + "\n"), "script.txt",
                      "line 1: unknown event '" + std::string(80, 'j') +
                          "...' (key, button, cursor, scroll, frame_time, close, end or gamepad)"),
        refusesScript("InputScriptCursorBeyondRange", script("1 key press W\n2 cursor 1e300 0\n"), "script.txt",
                      "line 2: cursor position '1e300 0' is outside -1000000 to 1000000"),
        refusesScript("InputScriptCursorNotFinite", script("1 cursor 0 nan\n"), "script.txt",
                      "line 1: cursor position '0 nan' is not two numbers"),
        refusesScript("InputScriptCursorOverflowsDouble", script("1 cursor 1e309 0\n"), "script.txt",
                      "line 1: cursor position '1e309 0' is not two numbers"),
        refusesScript("InputScriptScrollBeyondRange", script("3 scroll -1e7\n"), "script.txt",
                      "line 1: scroll offset '-1e7' is outside -1000000 to 1000000"),
    };
}

std::vector<SweepCase> allCases()
{
    std::vector<SweepCase> cases;
    for (auto group : {settingsCases, commandLineCases, shaderCases, textureCases, modelCases, lookupCases,
                       boundsAndWritesCases, inputScriptCases}) {
        for (SweepCase& sweepCase : group()) cases.push_back(std::move(sweepCase));
    }
    return cases;
}

// ---- The run and its checks ----

// Regular files by relative path with their contents; directories with an empty marker.
std::map<std::string, std::optional<std::string>> snapshot(const fs::path& directory)
{
    std::map<std::string, std::optional<std::string>> entries;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const std::string relative = fs::relative(entry.path(), directory).string();
        entries[relative] = entry.is_regular_file() ? std::optional(sweep::readFile(entry.path())) : std::nullopt;
    }
    return entries;
}

bool anyAncestorHoldsMarker(const fs::path& directory)
{
    for (fs::path level = directory;; level = level.parent_path()) {
        if (fs::exists(level / "CMakeLists.txt")) return true;
        if (level.parent_path() == level) return false;
    }
}

class InputSweepTest : public testing::TestWithParam<SweepCase> {};

TEST_P(InputSweepTest, EndsWithItsMessageAndNoCrash)
{
    const SweepCase& sweepCase = GetParam();
    if (sweepCase.needsNonRoot && ::geteuid() == 0) GTEST_SKIP() << "file permissions do not apply to root";

    Sandbox sandbox(sweepCase.name);
    // Something the user owns in the working directory; only the named screenshot may appear beside it.
    const std::string sentinel = "user data that the game must leave alone\n";
    sweep::writeFile(sandbox.work() / "sentinel.txt", sentinel);
    if (sweepCase.prepare) sweepCase.prepare(sandbox);
    if (sweepCase.name == "ExecutableOutsideAnyProject" && anyAncestorHoldsMarker(sandbox.executable.parent_path())) {
        GTEST_SKIP() << "a CMakeLists.txt above the temporary directory makes a project tree of it";
    }
    const auto before = snapshot(sandbox.work());

    std::vector<std::string> arguments;
    for (const std::string& argument : sweepCase.arguments) arguments.push_back(expand(argument, sandbox));
    const sweep::RunOutcome outcome =
        sweep::runBounded(sandbox.executable, arguments, sandbox.work(), timeLimitSeconds);
    const std::vector<std::string> lines = sweep::splitLines(outcome.out);

    ASSERT_FALSE(outcome.timedOut) << "hung for " << timeLimitSeconds << " s\n" << outcome.out;
    ASSERT_TRUE(outcome.exited) << "killed by signal " << outcome.signalNumber << " ("
                                << strsignal(outcome.signalNumber) << ")\nstderr: " << outcome.err << "\nstdout tail:\n"
                                << outcome.out.substr(outcome.out.size() > 3000 ? outcome.out.size() - 3000 : 0);
    EXPECT_EQ(outcome.exitStatus, sweepCase.exitStatus) << outcome.out;
    EXPECT_EQ(outcome.err, "");

    size_t next = 0;
    for (const std::string& line : lines) {
        if (next < sweepCase.lines.size() && line.rfind(expand(sweepCase.lines[next], sandbox), 0) == 0) ++next;
    }
    EXPECT_EQ(next, sweepCase.lines.size())
        << "missing or out of order: " << (next < sweepCase.lines.size() ? expand(sweepCase.lines[next], sandbox) : "")
        << "\n"
        << outcome.out;
    for (const std::string& text : sweepCase.absent) {
        EXPECT_EQ(outcome.out.find(expand(text, sandbox)), std::string::npos) << "unexpected: " << text << "\n"
                                                                              << outcome.out;
    }
    if (sweepCase.exitStatus != 0 && sweepCase.endsAtTheError && !lines.empty()) {
        // The fatal line is the program's last word.
        EXPECT_EQ(lines.back().rfind(expand(sweepCase.lines.back(), sandbox), 0), 0u) << lines.back();
    }

    // Nothing in the working directory changed except the one screenshot the case names.
    auto after = snapshot(sandbox.work());
    if (!sweepCase.screenshot.empty()) {
        ASSERT_TRUE(after.count(sweepCase.screenshot)) << sweepCase.screenshot << " not written";
        const std::string& image = *after[sweepCase.screenshot];
        if (sweepCase.screenshotWidth != 0) {
            const std::string header = "P6\n" + std::to_string(sweepCase.screenshotWidth) + "\n" +
                                       std::to_string(sweepCase.screenshotHeight) + "\n255\n";
            EXPECT_EQ(image.substr(0, header.size()), header);
            EXPECT_EQ(image.size(), header.size() + size_t(sweepCase.screenshotWidth) * sweepCase.screenshotHeight * 3);
        }
        after.erase(sweepCase.screenshot);
    }
    EXPECT_EQ(after, before) << "the run changed the working directory";
    EXPECT_EQ(sweep::readFile(sandbox.work() / "sentinel.txt"), sentinel);
    if (HasFailure()) sandbox.keepOnDisk();

    // The last diagnostic the user saw, for the record of what each bad input reads like.
    std::string observed = "(none)";
    for (const std::string& line : lines) {
        if (line.rfind("ERROR", 0) == 0 || line.rfind("WARNING", 0) == 0) observed = line;
    }
    std::cout << "[ observed ] exit " << outcome.exitStatus << ": " << observed << "\n";
}

INSTANTIATE_TEST_SUITE_P(BadInputs, InputSweepTest, testing::ValuesIn(allCases()),
                         [](const testing::TestParamInfo<SweepCase>& info) { return info.param.name; });

}  // namespace
