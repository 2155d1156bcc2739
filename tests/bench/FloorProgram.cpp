// The frame no renderer of our room can undercut: one full-screen quad that samples a 2000 x 2000 and a
// 1024 x 1024 texture (the lightmap's and the noise texture's format) into a FIFO swapchain of the game's
// format, one frame in flight. The benchmark script sets the game's frame time against this one. With --depth the
// pass also clears a D32 depth attachment every frame and depth-tests the quad against it, as the game's pass does
// for every frame: the floor of a renderer that keeps the game's depth rule.
//   floor_program [--width W] [--height H] [--frames N] [--depth] [--csv FILE] [--validate]
// Prints "benchmark frame_ms median <ms> p99 <ms> max <ms>" over the frames after a warm-up of 30, and with
// --validate runs under the validation layer and exits 1 when it reported anything. --csv writes one line per frame
// in the columns of the game's per-frame file that it has ("frame,warmup,frame_ms"), warm-up frames marked.
#include "GlslToSpirv.h"
#include "OneTimeSubmit.h"

#include <vulkan/vulkan.h>
#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// These two sides fix the size of the staging uploads: four bytes a texel gives 16,000,000 bytes
// for the lightmap and 4,194,304 for the noise. Changing either changes what the floor measures,
// because the side decides how far apart neighbouring pixels sample.
constexpr uint32_t lightmapSide = 2000;
constexpr uint32_t noiseSide = 1024;
// UNORM means the stored bytes reach the shader as plain 0..1 values with no sRGB decoding.
// createTexture writes exactly four bytes a texel, so a format of another texel size would need
// its fill loop and its byte count changed too.
constexpr VkFormat textureFormat = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat depthFormat = VK_FORMAT_D32_SFLOAT;
// Counted in loop iterations, not in recorded intervals. The first iteration has no earlier one to
// measure from, so the warm-up leaves only 29 intervals to skip; main subtracts that one when it
// splits the list.
constexpr int warmupFrames = 30;

// Shared between countMessage, which raises it, and the end of main, which turns a value above
// zero into exit code 1. Without --validate no messenger exists, so it stays 0.
int validationMessages = 0;

// Ends the process on the spot, leaving whatever Vulkan objects exist to process exit. It is also
// reached from parseOptions before glfwInit has run, which is allowed because GLFW accepts
// glfwTerminate in an uninitialised state. Being noreturn, it lets memoryType end without a return
// value.
[[noreturn]] void fail(const char* what)
{
    std::printf("floor_program: %s\n", what);
    glfwTerminate();
    std::exit(1);
}

// Only VK_SUCCESS passes. Vulkan also has positive codes that are not errors, such as
// VK_SUBOPTIMAL_KHR, and these end the program here as well, so a caller that wants to accept one
// has to filter it out first, as the present call in main does. The function is also handed to
// submitOneTimeAndWait as its error handler, so its signature has to stay what that call takes.
void check(VkResult result, const char* what)
{
    if (result != VK_SUCCESS) {
        std::printf("floor_program: %s returned %d\n", what, static_cast<int>(result));
        glfwTerminate();
        std::exit(1);
    }
}

// Advice of the best-practices checks that the floor keeps on purpose, by message id: it is the game's pass without
// the game, so it allocates, and picks its depth format, as the game does.
bool keptOnPurpose(const VkDebugUtilsMessengerCallbackDataEXT* data)
{
    static constexpr std::array<std::string_view, 5> kept{
        // Each image and buffer has memory of its own, as each of the game's textures has.
        "UNASSIGNED-BestPractices-vkAllocateMemory-small-allocation",
        "UNASSIGNED-BestPractices-vkBindMemory-small-dedicated-allocation",
        // Priorities need VK_EXT_memory_priority, which neither the game nor every driver has.
        "UNASSIGNED-BestPractices-AllocateMemory-SetPriority",
        // The game's depth format: the floor must clear and test what the game's pass does.
        "UNASSIGNED-BestPractices-CreateImage-Depth32Format",
        // VK_EXT_debug_utils carries these very messages.
        "UNASSIGNED-BestPractices-vkCreateInstance-specialuse-extension-debugging",
    };
    // The null test has to come first, since building a string_view from a null pointer is
    // undefined. A message without an id name is therefore never excused and gets counted. The
    // comparison is on the whole name, so an id that merely begins like a listed one is counted
    // too.
    return data->pMessageIdName != nullptr &&
           std::find(kept.begin(), kept.end(), std::string_view(data->pMessageIdName)) != kept.end();
}

// The messenger that createInstance registers calls this for warnings and errors. Excused advice
// is dropped silently; everything else is counted and printed to standard output, where the
// benchmark lines go as well, so the "validation:" prefix is what tells them apart.
VKAPI_ATTR VkBool32 VKAPI_CALL countMessage(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    if (keptOnPurpose(data)) return VK_FALSE;
    ++validationMessages;
    std::printf("validation: %s\n", data->pMessage);
    // VK_FALSE lets the Vulkan call that raised the message carry on. VK_TRUE would make it fail
    // with a validation error, and the run would stop at the first message instead of counting
    // them all.
    return VK_FALSE;
}

// No vertex buffer is read: the corner comes from the bits of the vertex index. Indices 0, 1, 2, 3
// give uv (0,0), (1,0), (0,1), (1,1), and uv * 2 - 1 turns these into the clip-space corners
// (-1,-1), (1,-1), (-1,1), (1,1), in the order a strip needs for two triangles. The constant depth
// 0.5 lies in front of the 1.0 that the depth variant clears to, so under a "less" test every
// pixel is still shaded.
const char* const vertexSource = R"(#version 440
// A quad over the whole target as a four-vertex strip, with texture coordinates 0..1.
layout(location = 0) out vec2 uv;
void main()
{
    uv = vec2(gl_VertexIndex & 1, gl_VertexIndex >> 1);
    gl_Position = vec4(uv * 2.0 - 1.0, 0.5, 1.0);
}
)";

// The bindings 0 and 1 must match the descriptor set layout and the writes in main. The noise
// coordinates run to 3, so that texture is tiled three times each way, which relies on the
// sampler's repeat mode. At the default width of 800, one pixel step moves 2.5 texels in the
// lightmap and 3.84 in the noise texture.
const char* const fragmentSource = R"(#version 440
// The room's unavoidable per-pixel work: one bilinear sample of each texture, multiplied.
layout(set = 0, binding = 0) uniform sampler2D lightmap;
layout(set = 0, binding = 1) uniform sampler2D noise;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 colour;
void main()
{
    colour = vec4(texture(lightmap, uv).rgb * texture(noise, uv * 3.0).rgb, 1.0);
}
)";

// An empty result is how a failed compilation shows itself, and it ends the program.
// glslang_initialize_process must have run before the first call; main does that well ahead of
// createPipeline, the only caller.
std::vector<uint32_t> compile(const char* source, glslang_stage_t stage)
{
    std::vector<uint32_t> spirv = compileGlslToSpirv(source, stage);
    if (spirv.empty()) fail("shader does not compile");
    return spirv;
}

// The defaults describe a complete run, so the program can start without arguments. Width and
// height serve both as the window size and as the swapchain extent.
struct Options {
    uint32_t width = 800;
    uint32_t height = 800;
    // Frames to measure; the warm-up is added on top, so the default makes the loop run 330 times.
    int frames = 300;
    bool depth = false;
    bool validate = false;
    // Empty means that no per-frame file is written.
    std::string csvPath;
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // An option that needs a value but stands last on the line matches none of the branches
        // below and so falls through to the usage message. This also keeps argv[++i] from reading
        // past the arguments.
        const bool hasValue = i + 1 < argc;
        if (name == "--validate") {
            options.validate = true;
        } else if (name == "--depth") {
            options.depth = true;
        } else if (name == "--csv" && hasValue) {
            options.csvPath = argv[++i];
        } else if (name == "--width" && hasValue) {
            // atoi turns a word that is not a number into 0, which the range check after the loop
            // rejects. The same holds for the height and the frame count. When an option is
            // repeated, the last value wins.
            options.width = static_cast<uint32_t>(std::atoi(argv[++i]));
        } else if (name == "--height" && hasValue) {
            options.height = static_cast<uint32_t>(std::atoi(argv[++i]));
        } else if (name == "--frames" && hasValue) {
            options.frames = std::atoi(argv[++i]);
        } else {
            fail("usage: floor_program [--width W] [--height H] [--frames N] [--depth] [--csv FILE] [--validate]");
        }
    }
    if (options.width < 16 || options.height < 16 || options.frames < 1) fail("bad size or frame count");
    return options;
}

// The handles that nearly every helper needs, filled in stages: createInstance sets the instance
// and the messenger, main the surface, createDevice the rest. The struct has no destructor, so
// main destroys the handles itself at the end, and copying the struct would only copy handles.
struct Gpu {
    VkInstance instance = VK_NULL_HANDLE;
    // Stays null without --validate; the teardown uses that to decide whether there is a messenger
    // to destroy.
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    // The one family that both draws and presents. The command pool must be created for this same
    // family, since its buffers are submitted to the queue below.
    uint32_t queueFamily = 0;
    VkQueue queue = VK_NULL_HANDLE;
    // Read once when the device is chosen, so that memoryType can search it on each allocation
    // without asking the driver again.
    VkPhysicalDeviceMemoryProperties memory{};
};

void createInstance(Gpu& gpu, bool validate)
{
    uint32_t glfwCount = 0;
    // GLFW names the surface extensions this platform needs, so GLFW must already be initialised.
    // The array belongs to GLFW; only its pointers are copied, which leaves room to append the
    // debug extension.
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwCount);
    std::vector<const char*> extensions(glfwExtensions, glfwExtensions + glfwCount);
    std::vector<const char*> layers;
    if (validate) {
        // The extension and the layer go together: the layer produces the messages and the
        // extension carries them to countMessage. If either is not installed, vkCreateInstance
        // fails and check ends the run, so a run with --validate cannot pass by silently going
        // unvalidated.
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        layers.push_back("VK_LAYER_KHRONOS_validation");
    }
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "floor_program";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    check(vkCreateInstance(&info, nullptr, &gpu.instance), "vkCreateInstance");
    if (validate) {
        VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};
        messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
        messengerInfo.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        messengerInfo.pfnUserCallback = countMessage;
        // An extension function is not exported by the loader as a plain symbol, so its address is
        // asked for by name from the instance that enabled it.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(gpu.instance, "vkCreateDebugUtilsMessengerEXT"));
        if (create == nullptr) fail("no debug messenger");
        check(create(gpu.instance, &messengerInfo, nullptr, &gpu.messenger), "vkCreateDebugUtilsMessengerEXT");
    }
}

// Takes the first device in enumeration order that has a family able to both draw and present to
// this window, with no preference for a discrete GPU. The surface must exist before the call,
// because presenting support is asked per surface.
void createDevice(Gpu& gpu)
{
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(gpu.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(gpu.instance, &count, devices.data());
    for (VkPhysicalDevice candidate : devices) {
        uint32_t familyCount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, families.data());
        for (uint32_t i = 0; i < familyCount; ++i) {
            VkBool32 present = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(candidate, i, gpu.surface, &present);
            // Both abilities are required of the same family. With a single queue doing
            // everything, the swapchain images can be exclusive and never need a queue ownership
            // transfer.
            if (present && (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)) {
                gpu.physicalDevice = candidate;
                gpu.queueFamily = i;
                break;
            }
        }
        // The break inside the inner loop only leaves the family loop. Without this one a later
        // device would overwrite the choice.
        if (gpu.physicalDevice != VK_NULL_HANDLE) break;
    }
    // Also reached when no device was enumerated at all, since the list is then empty and the
    // handle stays null.
    if (gpu.physicalDevice == VK_NULL_HANDLE) fail("no device can draw and present");
    vkGetPhysicalDeviceMemoryProperties(gpu.physicalDevice, &gpu.memory);

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = gpu.queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    const char* swapchainExtension = VK_KHR_SWAPCHAIN_EXTENSION_NAME;
    // No device features are requested, so the shaders, the sampler and the pipeline may only use
    // what core Vulkan offers without them. Anisotropic filtering, for instance, would first need
    // its feature enabled here.
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = &swapchainExtension;
    check(vkCreateDevice(gpu.physicalDevice, &info, nullptr, &gpu.device), "vkCreateDevice");
    vkGetDeviceQueue(gpu.device, gpu.queueFamily, 0, &gpu.queue);
}

// The bits come from a resource's memory requirements, where bit i stands for memory type i. The
// first type that is allowed and has at least the wanted flags is returned; extra flags do no
// harm. With bits 0b0110, and only types 0 and 2 having the flags, type 0 is skipped because its
// bit is clear, type 1 for lacking the flags, and 2 is returned.
uint32_t memoryType(const Gpu& gpu, uint32_t bits, VkMemoryPropertyFlags flags)
{
    for (uint32_t i = 0; i < gpu.memory.memoryTypeCount; ++i) {
        if ((bits & (1u << i)) && (gpu.memory.memoryTypes[i].propertyFlags & flags) == flags) return i;
    }
    fail("no fitting memory type");
}

// The game's choice: an sRGB 8-bit format with the sRGB colour space, else the first offered.
VkSurfaceFormatKHR chooseSurfaceFormat(const Gpu& gpu)
{
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(gpu.physicalDevice, gpu.surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(gpu.physicalDevice, gpu.surface, &count, formats.data());
    if (formats.empty()) fail("the surface offers no format");
    // The surface's own order decides between the two accepted formats. With an sRGB target the
    // hardware encodes the shader's linear colour on writing, and the chosen format is carried on
    // to the swapchain, the render pass and the image views, which all have to agree on it.
    for (const VkSurfaceFormatKHR& format : formats) {
        const bool srgb = format.format == VK_FORMAT_B8G8R8A8_SRGB || format.format == VK_FORMAT_R8G8B8A8_SRGB;
        if (srgb && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return format;
    }
    return formats[0];
}

// Three handles that live and die together, without ownership semantics: a copy names the same
// objects, so destroyTexture must be called once per image and not once per copy. A default one is
// all null, and stands for the absent depth image when --depth is off.
struct Texture {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// A 2D image of one mip level in device-local memory, with a view of the given aspect.
Texture createImage(const Gpu& gpu, VkFormat format, VkExtent2D extent, VkImageUsageFlags usage,
                    VkImageAspectFlags aspect)
{
    Texture texture;
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = format;
    imageInfo.extent = {extent.width, extent.height, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = usage;
    // The image starts with undefined contents and layout. Whoever uses it has to bring it to a
    // usable layout first: createTexture does so with a barrier, the depth image through the
    // render pass.
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    check(vkCreateImage(gpu.device, &imageInfo, nullptr, &texture.image), "vkCreateImage");
    VkMemoryRequirements requirements;
    // The driver may ask for more bytes than the texels take and limits which memory types fit, so
    // both have to come from this query, made after the image exists and before its memory is
    // allocated.
    vkGetImageMemoryRequirements(gpu.device, texture.image, &requirements);
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocation.allocationSize = requirements.size;
    allocation.memoryTypeIndex = memoryType(gpu, requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    check(vkAllocateMemory(gpu.device, &allocation, nullptr, &texture.memory), "vkAllocateMemory");
    // Memory must be bound before the view is created. The offset 0 meets any alignment, because
    // the image has the allocation to itself.
    vkBindImageMemory(gpu.device, texture.image, texture.memory, 0);
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = texture.image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.subresourceRange = {aspect, 0, 1, 0, 1};
    check(vkCreateImageView(gpu.device, &viewInfo, nullptr, &texture.view), "vkCreateImageView");
    return texture;
}

// A texture filled with a smooth pattern through a staging buffer, left ready for sampling.
Texture createTexture(const Gpu& gpu, VkCommandPool pool, uint32_t side)
{
    // Optimal tiling has a layout private to the driver, so the texels cannot be written straight
    // into the image; they go into a buffer and the GPU copies them over. That is why the image
    // needs the transfer destination usage besides being sampled.
    const Texture texture =
        createImage(gpu, textureFormat, VkExtent2D{side, side},
                    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    VkMemoryRequirements requirements;
    VkMemoryAllocateInfo allocation{};
    allocation.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;

    // Widening the first factor makes the whole product 64-bit. The same is done for the texel
    // offset in the fill loop.
    const VkDeviceSize bytes = VkDeviceSize{side} * side * 4;
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = bytes;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer staging = VK_NULL_HANDLE;
    check(vkCreateBuffer(gpu.device, &bufferInfo, nullptr, &staging), "vkCreateBuffer");
    vkGetBufferMemoryRequirements(gpu.device, staging, &requirements);
    allocation.allocationSize = requirements.size;
    // Host-visible so that it can be mapped, and coherent so that the writes below reach the
    // device without an explicit flush of the mapped range. Dropping the coherent flag would
    // require vkFlushMappedMemoryRanges before the submit.
    allocation.memoryTypeIndex = memoryType(gpu, requirements.memoryTypeBits,
                                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
    check(vkAllocateMemory(gpu.device, &allocation, nullptr, &stagingMemory), "vkAllocateMemory");
    vkBindBufferMemory(gpu.device, staging, stagingMemory, 0);
    void* mapped = nullptr;
    vkMapMemory(gpu.device, stagingMemory, 0, bytes, 0, &mapped);
    auto* texels = static_cast<uint8_t*>(mapped);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            uint8_t* texel = texels + (VkDeviceSize{y} * side + x) * 4;
            // Red rises with x and green with y. Multiplying before dividing keeps the fraction:
            // at side 2000 the last column gives 1999 * 255 / 2000 = 254, while dividing first
            // would give 0 everywhere. Blue is the low byte of x xor y, which repeats every 256
            // texels and adds finer detail to the two ramps.
            texel[0] = static_cast<uint8_t>(x * 255 / side);
            texel[1] = static_cast<uint8_t>(y * 255 / side);
            texel[2] = static_cast<uint8_t>((x ^ y) & 0xff);
            texel[3] = 255;
        }
    }
    vkUnmapMemory(gpu.device, stagingMemory);

    // A failing call ends the program through check, with the call named.
    test_support::submitOneTimeAndWait(
        gpu.device, gpu.queue, pool,
        [&](VkCommandBuffer commands) {
            VkImageMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = texture.image;
            barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            // The old contents are worthless, so UNDEFINED lets the driver skip preserving them.
            // There is nothing earlier to wait for either, hence the top-of-pipe source stage and
            // the empty source access mask.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
            // The zeroed row length and image height tell Vulkan that the buffer is tightly
            // packed, which is how the fill loop laid it out: side texels a row with no padding.
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {side, side, 1};
            vkCmdCopyBufferToImage(commands, staging, texture.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            // The same barrier struct is reused, so the image and its range carry over. This
            // second transition makes the copied texels visible to fragment shader reads and
            // leaves the layout that the descriptors in main declare; a mismatch between the two
            // would make the sampling invalid.
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        },
        check);
    // Only possible because the submit above waited for the copy to finish; the buffer must not go
    // away while the GPU still reads it.
    vkDestroyBuffer(gpu.device, staging, nullptr);
    vkFreeMemory(gpu.device, stagingMemory, nullptr);
    return texture;
}

// The view goes before the image it looks at, and the image before its memory. The GPU must have
// finished with the texture; main waits for the device to go idle before it calls this.
void destroyTexture(const Gpu& gpu, const Texture& texture)
{
    vkDestroyImageView(gpu.device, texture.view, nullptr);
    vkDestroyImage(gpu.device, texture.image, nullptr);
    vkFreeMemory(gpu.device, texture.memory, nullptr);
}

VkShaderModule createModule(const Gpu& gpu, const std::vector<uint32_t>& spirv)
{
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants this size in bytes, while the vector counts 32-bit words.
    info.codeSize = spirv.size() * sizeof(uint32_t);
    info.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    check(vkCreateShaderModule(gpu.device, &info, nullptr, &module), "vkCreateShaderModule");
    return module;
}

// Everything is fixed at creation, including the viewport and scissor, so another extent needs a
// new pipeline. The depthTest flag must agree with the render pass: a subpass with a depth
// attachment needs the depth state, and one without it may be given none.
VkPipeline createPipeline(const Gpu& gpu, VkRenderPass renderPass, VkPipelineLayout layout, VkExtent2D extent,
                          bool depthTest)
{
    const VkShaderModule vertex = createModule(gpu, compile(vertexSource, GLSLANG_STAGE_VERTEX));
    const VkShaderModule fragment = createModule(gpu, compile(fragmentSource, GLSLANG_STAGE_FRAGMENT));
    std::array<VkPipelineShaderStageCreateInfo, 2> stages{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                 nullptr,
                 0,
                 VK_SHADER_STAGE_VERTEX_BIT,
                 vertex,
                 "main",
                 nullptr};
    stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO,
                 nullptr,
                 0,
                 VK_SHADER_STAGE_FRAGMENT_BIT,
                 fragment,
                 "main",
                 nullptr};
    // Left without bindings or attributes, since the vertex shader derives its corners from the
    // vertex index.
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                              0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, extent};
    VkPipelineViewportStateCreateInfo viewportState{};
    viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewportState.viewportCount = 1;
    viewportState.pViewports = &viewport;
    viewportState.scissorCount = 1;
    viewportState.pScissors = &scissor;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // With no culling the winding of the strip does not matter, so a flipped corner order would
    // not make the quad vanish.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    // Blending stays off in the zeroed struct, so each fragment overwrites its pixel. The write
    // mask does have to be set, because a zero mask would discard all colour.
    VkPipelineColorBlendAttachmentState blend{};
    blend.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo colourBlend{};
    colourBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colourBlend.attachmentCount = 1;
    colourBlend.pAttachments = &blend;
    // The game's depth rule: test with "less" and write.
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = VK_TRUE;
    depthStencil.depthWriteEnable = VK_TRUE;
    depthStencil.depthCompareOp = VK_COMPARE_OP_LESS;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = static_cast<uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewportState;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &colourBlend;
    info.pDepthStencilState = depthTest ? &depthStencil : nullptr;
    info.layout = layout;
    info.renderPass = renderPass;
    VkPipeline pipeline = VK_NULL_HANDLE;
    check(vkCreateGraphicsPipelines(gpu.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline),
          "vkCreateGraphicsPipelines");
    // Modules are needed only while the pipeline is being created; the finished pipeline does not
    // refer to them.
    vkDestroyShaderModule(gpu.device, vertex, nullptr);
    vkDestroyShaderModule(gpu.device, fragment, nullptr);
    return pipeline;
}

// Takes the list by value so that it can sort its own copy, and returns the value of nearest rank
// without interpolating. The rank is fraction * (n - 1), rounded by adding 0.5 and truncating. For
// 300 values the median has index 149.5 + 0.5 = 150, p99 has 296.01 + 0.5, cut to 296, and the
// maximum 299. An empty list gives 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

// The setup follows the dependencies: window, instance, surface, device, swapchain, render pass,
// framebuffers, textures, descriptors, pipeline. The loop then only records, submits and presents,
// noting one interval per iteration, and the statistics are worked out after it, so that no file
// or console output of the benchmark falls inside a measured frame.
int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);
    if (!glfwInit()) fail("GLFW cannot start");
    // Without this hint GLFW would attach an OpenGL context to the window, and creating a Vulkan
    // surface for it would then fail.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // The swapchain, the framebuffers and the pipeline's viewport are made once for one size and
    // never rebuilt, so the user must not be able to resize the window.
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window =
        glfwCreateWindow(static_cast<int>(options.width), static_cast<int>(options.height), "floor", nullptr, nullptr);
    if (window == nullptr) fail("no window");
    glslang_initialize_process();

    Gpu gpu;
    createInstance(gpu, options.validate);
    check(glfwCreateWindowSurface(gpu.instance, window, nullptr, &gpu.surface), "glfwCreateWindowSurface");
    createDevice(gpu);

    VkSurfaceCapabilitiesKHR capabilities;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu.physicalDevice, gpu.surface, &capabilities);
    const VkSurfaceFormatKHR surfaceFormat = chooseSurfaceFormat(gpu);
    const VkExtent2D extent{options.width, options.height};
    VkSwapchainCreateInfoKHR swapchainInfo{};
    swapchainInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    swapchainInfo.surface = gpu.surface;
    // The fewest images the surface permits. The driver may still create more, which is why the
    // real count is queried after creation and used to size the views and framebuffers.
    swapchainInfo.minImageCount = capabilities.minImageCount;
    swapchainInfo.imageFormat = surfaceFormat.format;
    swapchainInfo.imageColorSpace = surfaceFormat.colorSpace;
    swapchainInfo.imageExtent = extent;
    swapchainInfo.imageArrayLayers = 1;
    swapchainInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    swapchainInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    swapchainInfo.preTransform = capabilities.currentTransform;
    swapchainInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // FIFO is the one mode every Vulkan presentation implementation must support, so it needs no
    // query. It also ties presentation to the display's refresh, and the time spent blocked on
    // that is part of the measured frame.
    swapchainInfo.presentMode = VK_PRESENT_MODE_FIFO_KHR;
    swapchainInfo.clipped = VK_TRUE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    check(vkCreateSwapchainKHR(gpu.device, &swapchainInfo, nullptr, &swapchain), "vkCreateSwapchainKHR");
    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(gpu.device, swapchain, &imageCount, nullptr);
    std::vector<VkImage> images(imageCount);
    vkGetSwapchainImagesKHR(gpu.device, swapchain, &imageCount, images.data());

    VkAttachmentDescription attachment{};
    attachment.format = surfaceFormat.format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    // Clearing or loading the colour would be wasted work, since the quad writes each pixel of the
    // target. Should the quad ever stop covering it, the uncovered pixels would be undefined.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // UNDEFINED is valid whatever layout the image was left in, so the first use of a swapchain
    // image and later ones need no separate treatment. The pass itself moves it to the layout
    // presenting needs, and the loop records no barrier.
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    // The depth variant's attachment: cleared on load, its contents dropped at the end, as in the game.
    VkAttachmentDescription depthAttachment{};
    depthAttachment.format = depthFormat;
    depthAttachment.samples = VK_SAMPLE_COUNT_1_BIT;
    depthAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depthAttachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depthAttachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    depthAttachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depthAttachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    depthAttachment.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    // Both descriptions are always in the array, and the attachment count further down hides the
    // second when depth is off. The position is the contract: colour is 0 and depth is 1 here, in
    // the two references, in each framebuffer's views and in the clear values.
    const std::array<VkAttachmentDescription, 2> attachments{attachment, depthAttachment};
    const VkAttachmentReference colourReference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depthReference{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colourReference;
    subpass.pDepthStencilAttachment = options.depth ? &depthReference : nullptr;
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    // The submit waits for the acquired image at the colour output stage. Naming that stage as the
    // source here chains the pass's layout transition behind the wait; otherwise the transition
    // could run before the presentation engine has released the image.
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    if (options.depth) {
        // The previous frame's depth tests and writes end before this frame's clear rewrites the one image.
        dependency.srcStageMask |=
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        dependency.dstStageMask |=
            VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
        dependency.srcAccessMask |= VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        dependency.dstAccessMask |=
            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    }
    VkRenderPassCreateInfo renderPassInfo{};
    renderPassInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    renderPassInfo.attachmentCount = options.depth ? 2 : 1;
    renderPassInfo.pAttachments = attachments.data();
    renderPassInfo.subpassCount = 1;
    renderPassInfo.pSubpasses = &subpass;
    renderPassInfo.dependencyCount = 1;
    renderPassInfo.pDependencies = &dependency;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    check(vkCreateRenderPass(gpu.device, &renderPassInfo, nullptr, &renderPass), "vkCreateRenderPass");

    // The depth variant's attachment: one image for all swapchain images, as the game has, since one frame is in
    // flight and every pass clears it first.
    const Texture depth = options.depth
                              ? createImage(gpu, depthFormat, extent, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                                            VK_IMAGE_ASPECT_DEPTH_BIT)
                              : Texture{};
    std::vector<VkImageView> views(imageCount);
    std::vector<VkFramebuffer> framebuffers(imageCount);
    for (uint32_t i = 0; i < imageCount; ++i) {
        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = images[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = surfaceFormat.format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        check(vkCreateImageView(gpu.device, &viewInfo, nullptr, &views[i]), "vkCreateImageView");
        VkFramebufferCreateInfo framebufferInfo{};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        // Without --depth the second view is null, but the count of 1 keeps Vulkan from looking at
        // it.
        const std::array<VkImageView, 2> framebufferViews{views[i], depth.view};
        framebufferInfo.attachmentCount = options.depth ? 2 : 1;
        framebufferInfo.pAttachments = framebufferViews.data();
        framebufferInfo.width = extent.width;
        framebufferInfo.height = extent.height;
        framebufferInfo.layers = 1;
        check(vkCreateFramebuffer(gpu.device, &framebufferInfo, nullptr, &framebuffers[i]), "vkCreateFramebuffer");
    }

    VkCommandPoolCreateInfo poolInfo{};

    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // The frame's one command buffer is reset with its pool, the cheaper way on every driver.
    poolInfo.queueFamilyIndex = gpu.queueFamily;
    VkCommandPool pool = VK_NULL_HANDLE;
    check(vkCreateCommandPool(gpu.device, &poolInfo, nullptr, &pool), "vkCreateCommandPool");

    // The uploads borrow the frame's command pool and wait for completion, so they are done before
    // the loop begins to reset that pool.
    const Texture lightmap = createTexture(gpu, pool, lightmapSide);
    const Texture noise = createTexture(gpu, pool, noiseSide);
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.magFilter = VK_FILTER_LINEAR;
    samplerInfo.minFilter = VK_FILTER_LINEAR;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Repeat is what makes the noise tile, as its coordinates go up to 3. The lightmap shares this
    // sampler and stays within 0..1, though bilinear filtering at its very edge blends in texels
    // from the opposite side.
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    // The textures have one level: no clamp is needed to keep sampling in it.
    samplerInfo.maxLod = VK_LOD_CLAMP_NONE;
    VkSampler sampler = VK_NULL_HANDLE;
    check(vkCreateSampler(gpu.device, &samplerInfo, nullptr, &sampler), "vkCreateSampler");

    std::array<VkDescriptorSetLayoutBinding, 2> bindings{};
    for (uint32_t i = 0; i < bindings.size(); ++i) {
        bindings[i] = {i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    }
    VkDescriptorSetLayoutCreateInfo setLayoutInfo{};
    setLayoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    setLayoutInfo.bindingCount = static_cast<uint32_t>(bindings.size());
    setLayoutInfo.pBindings = bindings.data();
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    check(vkCreateDescriptorSetLayout(gpu.device, &setLayoutInfo, nullptr, &setLayout), "vkCreateDescriptorSetLayout");
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &setLayout;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    check(vkCreatePipelineLayout(gpu.device, &layoutInfo, nullptr, &layout), "vkCreatePipelineLayout");
    // Exactly enough for the one set: two combined image samplers. A further texture binding would
    // need this number, the layout bindings and the writes raised together.
    const VkDescriptorPoolSize poolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2};
    VkDescriptorPoolCreateInfo descriptorPoolInfo{};
    descriptorPoolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    descriptorPoolInfo.maxSets = 1;
    descriptorPoolInfo.poolSizeCount = 1;
    descriptorPoolInfo.pPoolSizes = &poolSize;
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    check(vkCreateDescriptorPool(gpu.device, &descriptorPoolInfo, nullptr, &descriptorPool), "vkCreateDescriptorPool");
    VkDescriptorSetAllocateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    setInfo.descriptorPool = descriptorPool;
    setInfo.descriptorSetCount = 1;
    setInfo.pSetLayouts = &setLayout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    check(vkAllocateDescriptorSets(gpu.device, &setInfo, &set), "vkAllocateDescriptorSets");
    // Index 0 is the lightmap and index 1 the noise, matching the binding numbers in the fragment
    // shader. The array has to outlive the update call, because the writes point into it.
    const std::array<VkDescriptorImageInfo, 2> imageInfos{
        VkDescriptorImageInfo{sampler, lightmap.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        VkDescriptorImageInfo{sampler, noise.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (uint32_t i = 0; i < writes.size(); ++i) {
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,    nullptr,        set,     i,      0, 1,
                     VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &imageInfos[i], nullptr, nullptr};
    }
    // The set is written once, before it is ever bound, and afterwards stays the same for all
    // frames, so it needs no synchronisation with the GPU.
    vkUpdateDescriptorSets(gpu.device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    const VkPipeline pipeline = createPipeline(gpu, renderPass, layout, extent, options.depth);

    VkCommandBufferAllocateInfo commandInfo{};

    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = pool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    check(vkAllocateCommandBuffers(gpu.device, &commandInfo, &commands), "vkAllocateCommandBuffers");
    VkSemaphoreCreateInfo semaphoreInfo{};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore imageAvailable = VK_NULL_HANDLE;
    VkSemaphore renderFinished = VK_NULL_HANDLE;
    check(vkCreateSemaphore(gpu.device, &semaphoreInfo, nullptr, &imageAvailable), "vkCreateSemaphore");
    check(vkCreateSemaphore(gpu.device, &semaphoreInfo, nullptr, &renderFinished), "vkCreateSemaphore");
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // Created signalled, because the loop begins by waiting on it. An unsignalled fence would make
    // the first wait block forever, with no submit yet to signal it.
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkFence fence = VK_NULL_HANDLE;
    check(vkCreateFence(gpu.device, &fenceInfo, nullptr, &fence), "vkCreateFence");

    // One frame in flight, as in the game: the interval between two fence waits is one frame.
    std::vector<double> frameMs;
    auto previous = std::chrono::steady_clock::now();
    // The default run makes 330 iterations and so records 329 intervals. Closing the window ends
    // the loop early, and the results below then cover however many frames there were.
    for (int frame = 0; frame < options.frames + warmupFrames && !glfwWindowShouldClose(window); ++frame) {
        glfwPollEvents();
        vkWaitForFences(gpu.device, 1, &fence, VK_TRUE, UINT64_MAX);
        const auto now = std::chrono::steady_clock::now();
        // An interval runs from one fence wait's end to the next, so it takes in the previous
        // iteration's acquire, recording, submit and present, and the wait for its GPU work. The
        // first iteration has no predecessor: its time since the clock was started is not a frame
        // and is left out.
        if (frame > 0) frameMs.push_back(std::chrono::duration<double, std::milli>(now - previous).count());
        previous = now;
        // Reset only after the wait has returned and before the submit that signals it again. Left
        // signalled, the next wait would return at once and the command pool could be reset while
        // the GPU still used its buffer.
        vkResetFences(gpu.device, 1, &fence);
        uint32_t imageIndex = 0;
        check(vkAcquireNextImageKHR(gpu.device, swapchain, UINT64_MAX, imageAvailable, VK_NULL_HANDLE, &imageIndex),
              "vkAcquireNextImageKHR");

        // Allowed because the fence has shown the buffer's last submission to be finished. The
        // reset is also necessary: the pool was created without the flag for resetting single
        // buffers, so the buffer cannot be begun again any other way.
        vkResetCommandPool(gpu.device, pool, 0);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commands, &begin);
        VkRenderPassBeginInfo passBegin{};
        passBegin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        passBegin.renderPass = renderPass;
        // The acquired index need not go round in order, so the framebuffer is looked up by it and
        // not by the frame number.
        passBegin.framebuffer = framebuffers[imageIndex];
        passBegin.renderArea = {{0, 0}, extent};
        // Index 0 (the colour attachment) is not cleared; index 1 is the depth variant's far plane.
        std::array<VkClearValue, 2> clears{};
        clears[1].depthStencil = {1.0f, 0};
        // The count must reach past the highest index that is cleared, so clearing attachment 1
        // takes two values although the first is ignored. Without depth nothing is cleared and
        // none are passed.
        passBegin.clearValueCount = options.depth ? 2 : 0;
        passBegin.pClearValues = clears.data();
        vkCmdBeginRenderPass(commands, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 0, nullptr);
        // Four vertices, one instance: the strip from the vertex shader, with no buffer bound.
        vkCmdDraw(commands, 4, 1, 0, 0);
        vkCmdEndRenderPass(commands);
        vkEndCommandBuffer(commands);

        // Only the colour output waits for the image; earlier stages may start before it is
        // available. It has to stay in step with the source stage of the render pass dependency.
        const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &imageAvailable;
        submit.pWaitDstStageMask = &waitStage;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &renderFinished;
        check(vkQueueSubmit(gpu.queue, 1, &submit, fence), "vkQueueSubmit");
        VkPresentInfoKHR present{};
        present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &renderFinished;
        present.swapchainCount = 1;
        present.pSwapchains = &swapchain;
        present.pImageIndices = &imageIndex;
        const VkResult presented = vkQueuePresentKHR(gpu.queue, &present);
        // Suboptimal is let through because the image was still presented. Anything else, an
        // out-of-date swapchain included, ends the run through check, as nothing here rebuilds the
        // swapchain.
        if (presented != VK_SUCCESS && presented != VK_SUBOPTIMAL_KHR) check(presented, "vkQueuePresentKHR");
    }
    // The loop leaves its last submission in flight, so the GPU has to be drained before anything
    // it uses is destroyed.
    vkDeviceWaitIdle(gpu.device);

    // One less than the warm-up, as the first iteration recorded nothing: 329 intervals less 29
    // leave the 300 asked for. If the window was closed during the warm-up, the minimum keeps the
    // start within the list, the measured part is empty and the statistics print as 0.000.
    const std::size_t skipped = std::min<std::size_t>(frameMs.size(), warmupFrames - 1);
    const std::vector<double> measured(frameMs.begin() + static_cast<std::ptrdiff_t>(skipped), frameMs.end());
    if (!options.csvPath.empty()) {
        std::FILE* csv = std::fopen(options.csvPath.c_str(), "w");
        if (csv == nullptr) fail("cannot write the per-frame file");
        std::fprintf(csv, "frame,warmup,frame_ms\n");
        for (std::size_t i = 0; i < frameMs.size(); ++i) {
            // Rows are numbered from 1, since the interval at index 0 was taken in loop iteration
            // 1. In a default run rows 1 to 29 carry the warm-up mark and rows 30 to 329 are the
            // ones behind the printed statistics.
            std::fprintf(csv, "%zu,%d,%.4f\n", i + 1, i < skipped ? 1 : 0, frameMs[i]);
        }
        // Output is buffered, so a full disk may only show itself when the file is closed.
        // Checking here keeps a truncated file from passing as a good one.
        if (std::fclose(csv) != 0) fail("cannot write the per-frame file");
    }
    std::printf("benchmark frames %zu size %u x %u format %d depth %s\n", measured.size(), extent.width, extent.height,
                static_cast<int>(surfaceFormat.format), options.depth ? "D32" : "none");
    // The label and the order of median, p99 and max are what a script reading the output goes by,
    // so they should not change on their own. Each call sorts its own copy, leaving the measured
    // list in frame order.
    std::printf("benchmark frame_ms median %.3f p99 %.3f max %.3f\n", percentile(measured, 0.5),
                percentile(measured, 0.99), percentile(measured, 1.0));

    // From here on objects are released before those they were made from: framebuffers before
    // their views, the swapchain before the device and the surface, and the device before the
    // instance. Swapchain images are not destroyed one by one, because they belong to the
    // swapchain.
    vkDestroyFence(gpu.device, fence, nullptr);
    vkDestroySemaphore(gpu.device, renderFinished, nullptr);
    vkDestroySemaphore(gpu.device, imageAvailable, nullptr);
    vkDestroyPipeline(gpu.device, pipeline, nullptr);
    vkDestroyDescriptorPool(gpu.device, descriptorPool, nullptr);
    vkDestroyPipelineLayout(gpu.device, layout, nullptr);
    vkDestroyDescriptorSetLayout(gpu.device, setLayout, nullptr);
    vkDestroySampler(gpu.device, sampler, nullptr);
    destroyTexture(gpu, noise);
    destroyTexture(gpu, lightmap);
    // Destroying the pool also frees the frame's command buffer, which is why that has no call of
    // its own.
    vkDestroyCommandPool(gpu.device, pool, nullptr);
    for (uint32_t i = 0; i < imageCount; ++i) {
        vkDestroyFramebuffer(gpu.device, framebuffers[i], nullptr);
        vkDestroyImageView(gpu.device, views[i], nullptr);
    }
    if (options.depth) destroyTexture(gpu, depth);
    vkDestroyRenderPass(gpu.device, renderPass, nullptr);
    vkDestroySwapchainKHR(gpu.device, swapchain, nullptr);
    vkDestroyDevice(gpu.device, nullptr);
    vkDestroySurfaceKHR(gpu.instance, gpu.surface, nullptr);
    // The messenger is kept until after the device is gone, so messages raised by the teardown
    // itself, such as one about an object left undestroyed, are still counted. It must go before
    // the instance it was created from.
    if (gpu.messenger != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(gpu.instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr) destroy(gpu.instance, gpu.messenger, nullptr);
    }
    vkDestroyInstance(gpu.instance, nullptr);
    glslang_finalize_process();
    glfwDestroyWindow(window);
    glfwTerminate();
    // Judged last, so that the count includes messages from the teardown. The benchmark lines have
    // been printed by then, so a run that exits with 1 here still shows its timings.
    if (validationMessages > 0) {
        std::printf("floor_program: %d validation messages\n", validationMessages);
        return 1;
    }
    return 0;
}
