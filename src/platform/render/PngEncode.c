#include "platform/render/PngEncode.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

enum { kChunk = 1 << 16 };

static void Put32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)(v >> 24);
  p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8);
  p[3] = (unsigned char)v;
}

/* One chunk: length, type, data, CRC of type and data. 0, or -1 on a write error. */
static int Chunk(FILE* f, const char* type, const unsigned char* data, uint32_t length) {
  unsigned char head[8], tail[4];
  Put32(head, length);
  memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (length) crc = crc32(crc, data, length);
  Put32(tail, (uint32_t)crc);
  if (fwrite(head, 1, 8, f) != 8) return -1;
  if (length && fwrite(data, 1, length, f) != length) return -1;
  return fwrite(tail, 1, 4, f) == 4 ? 0 : -1;
}

int SkyWriteFramePng(const char* path, int width, int height, const unsigned char* rgba) {
  if (width <= 0 || height <= 0 || !rgba) return -1;
  const size_t in = (size_t)width * 4, out = (size_t)width * 3;
  unsigned char* rows = malloc(2 * (out + 1));
  unsigned char* buffer = malloc(kChunk);
  FILE* f = fopen(path, "wb");
  z_stream z;
  memset(&z, 0, sizeof z);
  int ok = rows && buffer && f && deflateInit(&z, SKY_PNG_LEVEL) == Z_OK;
  const int zOpen = ok;
  if (ok) {
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char ihdr[13];
    Put32(ihdr, (uint32_t)width);
    Put32(ihdr + 4, (uint32_t)height);
    ihdr[8] = 8;  /* bits per channel */
    ihdr[9] = 2;  /* RGB */
    ihdr[10] = 0; /* deflate */
    ihdr[11] = 0; /* adaptive filtering, one filter byte per row */
    ihdr[12] = 0; /* not interlaced */
    ok = fwrite(kSignature, 1, 8, f) == 8 && Chunk(f, "IHDR", ihdr, 13) == 0;
  }
  /* Two row buffers, this one and the one above it: filter byte, then RGB. */
  unsigned char* above = rows;
  unsigned char* row = rows + out + 1;
  if (ok) memset(above, 0, out + 1);
  for (int y = 0; ok && y <= height; ++y) {
    const int last = y == height;
    if (!last) {
      const unsigned char* src = rgba + (size_t)(height - 1 - y) * in;
      unsigned char* rgb = row + 1;
      for (int x = 0; x < width; ++x, src += 4, rgb += 3) {
        rgb[0] = src[0];
        rgb[1] = src[1];
        rgb[2] = src[2];
      }
      /* The filtered row is built in the slot of the row above, each byte of which is read just
       * before it is overwritten; the unfiltered row is copied there once deflate has it. */
      unsigned char* prior = above + 1;
      for (size_t i = 0; i < out; ++i) {
        const unsigned char value = row[1 + i];
        prior[i] = (unsigned char)(value - prior[i]);
      }
      above[0] = SKY_PNG_FILTER;
      z.next_in = above;
      z.avail_in = (uInt)(out + 1);
    }
    do {
      z.next_out = buffer;
      z.avail_out = kChunk;
      const int status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      if (status == Z_STREAM_ERROR) ok = 0;
      const uint32_t produced = (uint32_t)(kChunk - z.avail_out);
      if (ok && produced && Chunk(f, "IDAT", buffer, produced) != 0) ok = 0;
      if (last && status == Z_STREAM_END) break;
    } while (ok && (z.avail_out == 0 || last));
    if (!last) memcpy(above + 1, row + 1, out);
  }
  if (ok) ok = Chunk(f, "IEND", NULL, 0) == 0;
  if (zOpen) deflateEnd(&z);
  if (f && fclose(f) != 0) ok = 0;
  free(rows);
  free(buffer);
  return ok ? 0 : -1;
}
