#pragma once
// The renderer's GLSL programs: the mesh pass (lit, instanced, with contact shadows), the sky, and
// the sprite quads of text, particles and UI (a glyph and a rounded-box fragment program).

namespace sky::shaders {
extern const char* const kMeshVs;
extern const char* const kMeshFs;
extern const char* const kSkyVs;
extern const char* const kSkyFs;
extern const char* const kSpriteVs;
extern const char* const kGlyphFs;
extern const char* const kBoxFs;
}  // namespace sky::shaders
