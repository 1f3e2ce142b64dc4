// The renderer's GLSL programs (OpenGL ES 3.0 / WebGL 2), apart from the code that draws with them.
#include "platform/render/Shaders.h"

namespace sky::shaders {

const char* const kMeshVs = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  // Inverse-transpose of a rotation and scale, without inverting a matrix per vertex.
  vec3 s2 = vec3(dot(aModel0.xyz, aModel0.xyz), dot(aModel1.xyz, aModel1.xyz), dot(aModel2.xyz, aModel2.xyz));
  vNormal = mat3(model) * (aNormal / max(s2, vec3(1e-8)));
  vWorld = world.xyz;
  vColor = aColor;
  gl_Position = uViewProj * world;
}
)";

const char* const kMeshFs = R"(#version 300 es
precision highp float;
in vec3 vNormal;
in vec3 vWorld;
in vec4 vColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 oColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float diffuse = max(dot(n, -uLightDir), 0.0);
  vec3 ambient = mix(uAmbientGround, uAmbientSky, n.y * 0.5 + 0.5);
  vec3 lit = vColor.rgb * (ambient + uLightColor * diffuse);
  float fog = clamp((distance(vWorld, uCameraPos) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
  oColor = vec4(mix(lit, uFogColor, fog), vColor.a);
}
)";

// A screen-filling triangle on the far plane, drawn after the solids so that only the pixels they
// left empty are shaded. The point on the far plane is linear in the screen position (w is 1 at
// every corner), so it is worked out per corner and interpolated.
const char* const kSkyVs = R"(#version 300 es
uniform mat4 uInvViewProj;
out vec4 vFar;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vec2 ndc = p * 2.0 - 1.0;
  vFar = uInvViewProj * vec4(ndc, 1.0, 1.0);
  gl_Position = vec4(ndc, 1.0, 1.0);
}
)";

const char* const kSkyFs = R"(#version 300 es
precision highp float;
in vec4 vFar;
uniform vec3 uCameraPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uBottom;
out vec4 oColor;
void main() {
  vec3 dir = normalize(vFar.xyz / vFar.w - uCameraPos);
  // One pow for either half: a software rasteriser runs both sides of a branch.
  bool up = dir.y >= 0.0;
  vec3 c = mix(uHorizon, up ? uTop : uBottom, pow(abs(dir.y), up ? 0.6 : 0.5));
  oColor = vec4(c, 1.0);
}
)";

// Text, particles and UI: quads that either take their coverage from the glyph atlas or are
// rounded boxes measured by a distance function (anti-aliased by its screen-space slope). The two
// kinds have a program each: a software rasteriser would otherwise sample the atlas for every box
// pixel and measure the distance for every glyph pixel, since it runs both sides of a branch.
const char* const kSpriteVs = R"(#version 300 es
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLocal;
layout(location = 4) in vec4 aShape;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
out vec2 vLocal;
out vec4 vShape;
void main() {
  vUv = aUv;
  vColor = aColor;
  vLocal = aLocal;
  vShape = aShape;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

const char* const kGlyphFs = R"(#version 300 es
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 oColor;
void main() {
  oColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r);
}
)";

const char* const kBoxFs = R"(#version 300 es
precision highp float;
in vec4 vColor;
in vec2 vLocal;
in vec4 vShape;
out vec4 oColor;
void main() {
  vec2 q = abs(vLocal) - vShape.xy + vShape.z;
  float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - vShape.z;
  // Above 1.5 the box is a shadow whose edge fades over w - 2 world units inside it.
  float alpha = vShape.w > 1.5 ? 1.0 - smoothstep(2.0 - vShape.w, 0.0, d)
                               : clamp(0.5 - d / max(fwidth(d), 1e-4), 0.0, 1.0);
  oColor = vec4(vColor.rgb, vColor.a * alpha);
}
)";

}  // namespace sky::shaders
