// Headless screenshot: copies a swapchain image back to the host and saves it as a binary PPM file.
#include "Screenshot.h"

#include "ConsoleText.h"
#include "FrameReadBack.h"
#include "Log.h"
#include "PpmWriter.h"

// Turns the last image of a headless run into a PPM file, or logs why there is none. The image is
// first read back into host memory and then written from there, and each step returns a failure
// text that is empty on success. The second step runs only if the first left that text empty, so
// both share one error line.
bool saveScreenshot(const std::string& baseName, VkImage image, int32_t width, int32_t height, VkFormat format,
                    VkDevice device, VkPhysicalDevice physicalDevice, VkQueue queue, uint32_t queueFamilyIndex)
{
    FramePixels pixels;
    std::string failure =
        readBackImage(image, width, height, format, device, physicalDevice, queue, queueFamilyIndex, pixels, false);
    const std::string path = baseName + ".ppm";
    if (failure.empty()) {
        // The row pitch goes along because rows in the read-back memory may be longer than width
        // times the pixel size, and blueFirst tells the writer which channel order the bytes have.
        failure = writePpmFile(path, pixels.bytes.data(), width, height, pixels.rowPitch, pixels.blueFirst);
    }
    if (failure.empty()) {
        taldor_log::writeBareLine("Screenshot saved to disk");
    } else {
        logError("Failed to write the screenshot '" << printableText(path) << "': " << failure);
    }
    return failure.empty();
}

void reportMissingScreenshot(const std::string& baseName, int64_t framesDrawn)
{
    // Zero frames means nothing was ever drawn; any other count means drawing had stopped by the
    // end.
    const char* reason = framesDrawn == 0 ? "the run ended before its first frame"
                                          : "the run ended while the window showed nothing, after its last frame "
                                            "had gone to the screen";
    logError("No screenshot written to '" << printableText(baseName) << ".ppm': " << reason);
}
