#ifndef SKY_PLATFORM_RENDER_PNG_ENCODE_H
#define SKY_PLATFORM_RENDER_PNG_ENCODE_H
/* The screenshot encoder of the desktop build, in C so that the screenshot floor program under
 * bench/ encodes with exactly this code. A rendered frame is smooth gradients and flat fills: the
 * "up" row filter on every row and deflate's fastest level make a file about the size the
 * general-purpose encoders make at their defaults, in a fraction of the time. */
#ifdef __cplusplus
extern "C" {
#endif

#define SKY_PNG_LEVEL 1  /* zlib's compression level */
#define SKY_PNG_FILTER 2 /* PNG row filter: up */

/* Writes `rgba` (width x height pixels of 4 bytes, rows bottom to top as GL reads them back) to
 * `path` as an 8-bit RGB PNG, top row first, alpha dropped: a frame is opaque. Returns 0, or -1
 * if the file cannot be written or memory runs out. */
int SkyWriteFramePng(const char* path, int width, int height, const unsigned char* rgba);

#ifdef __cplusplus
}
#endif
#endif
