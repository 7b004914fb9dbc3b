// The one offscreen WebGL context that draws every 3-D item icon of the page, with its shader program.
// Drawing an icon, from sizing the canvas to copying the picture out, runs in one task, so icons never
// interleave on the context; the copy is taken at once because the drawing buffer is not preserved.

const VERTEX = `
attribute vec4 vertPos;
attribute vec2 texCoord;
attribute vec4 texLimit;
attribute vec3 vertColor;
attribute vec3 normal;
uniform mat4 mView;
uniform mat4 mProj;
uniform float flatLight;
varying highp vec2 vTexCoord;
varying highp vec4 vTexLimit;
varying highp vec3 vTint;
varying highp float vLight;
void main(void) {
  gl_Position = mProj * mView * vertPos;
  vTexCoord = texCoord;
  vTexLimit = texLimit;
  vTint = vertColor;
  vLight = flatLight > 0.5 ? 1.0 : normal.y * 0.2 + abs(normal.z) * 0.1 + 0.8;
}`;

const FRAGMENT = `
precision highp float;
varying highp vec2 vTexCoord;
varying highp vec4 vTexLimit;
varying highp vec3 vTint;
varying highp float vLight;
uniform sampler2D sampler;
uniform highp float pixelSize;
void main(void) {
  vec4 texel = texture2D(sampler, clamp(vTexCoord, vTexLimit.xy + vec2(0.5) * pixelSize, vTexLimit.zw - vec2(0.5) * pixelSize));
  if (texel.a < 0.01) discard;
  gl_FragColor = vec4(texel.rgb * vTint * vLight, texel.a);
}`;

/** What a drawn mesh must offer: its quads and the buffers it builds on a context. */
export interface IconMesh {
  quads: unknown[];
  computeNormals(): void;
  rebuild(gl: WebGLRenderingContext, options: { pos: boolean; color: boolean; texture: boolean; normal: boolean }): unknown;
  quadIndices(): number;
  posBuffer?: WebGLBuffer;
  colorBuffer?: WebGLBuffer;
  textureBuffer?: WebGLBuffer;
  textureLimitBuffer?: WebGLBuffer;
  normalBuffer?: WebGLBuffer;
  indexBuffer?: WebGLBuffer;
}

interface IconGl {
  canvas: HTMLCanvasElement;
  gl: WebGLRenderingContext;
  program: WebGLProgram;
}

/** Runs a synchronous drawing step, perhaps on a later turn of the page. */
export type DrawStep = <T>(step: () => T) => Promise<T>;

let shared: IconGl | null = null;
/** The context being made, step by step; null before the first icon and after the context is lost. */
let preparing: Promise<boolean> | null = null;
/** Set once a context, shader or program could not be made: no 3-D icons for the rest of the page. */
let unavailable = false;

function compile(gl: WebGLRenderingContext, type: number, source: string): WebGLShader | null {
  const shader = gl.createShader(type);
  if (!shader) return null;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  return gl.getShaderParameter(shader, gl.COMPILE_STATUS) ? shader : null;
}

function makeContext(canvas: HTMLCanvasElement): WebGLRenderingContext | null {
  try {
    return canvas.getContext("webgl", { alpha: true, antialias: false, premultipliedAlpha: false, depth: true });
  } catch {
    return null;
  }
}

function link(gl: WebGLRenderingContext, vs: WebGLShader | null, fs: WebGLShader | null): WebGLProgram | null {
  const program = vs && fs ? gl.createProgram() : null;
  if (!program || !vs || !fs) return null;
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
  gl.enable(gl.DEPTH_TEST);
  gl.depthFunc(gl.LEQUAL);
  gl.enable(gl.BLEND);
  gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
  gl.enable(gl.CULL_FACE);
  gl.cullFace(gl.BACK);
  return program;
}

/**
 * Makes the shared context in separate steps: the context, each shader, the program, and a first draw of
 * one quad (a software renderer builds a program's machine code on its first draw, which takes longer than
 * a frame). `onContext` runs in a step of its own once the context exists. Resolves whether 3-D icons
 * can be drawn; a lost context is made again by the next call.
 */
export function prepareIconGl(schedule: DrawStep, onContext?: () => void): Promise<boolean> {
  if (unavailable) return Promise.resolve(false);
  preparing ??= (async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 1;
    canvas.height = 1;
    const gl = await schedule(() => makeContext(canvas));
    if (gl && onContext) await schedule(onContext);
    const vs = gl && (await schedule(() => compile(gl, gl.VERTEX_SHADER, VERTEX)));
    const fs = vs && (await schedule(() => compile(gl, gl.FRAGMENT_SHADER, FRAGMENT)));
    const program = fs && (await schedule(() => link(gl, vs, fs)));
    if (!gl || !program) {
      unavailable = true;
      return false;
    }
    const state = { canvas, gl, program };
    canvas.addEventListener("webglcontextlost", (e) => {
      // Acknowledged so that the browser may restore it; the next icon makes a new context.
      e.preventDefault();
      if (shared === state) {
        shared = null;
        preparing = null;
      }
    });
    shared = state;
    await schedule(() => {
      try {
        drawIconMesh(warmUpMesh(), new ImageData(1, 1), 1, false, 1);
      } catch {
        // Without it the first icon pays for the program's code.
      }
    });
    return shared === state;
  })();
  return preparing;
}

/** One quad facing the view with every attribute, for the first draw. */
function warmUpMesh(): IconMesh {
  const mesh: IconMesh = {
    quads: [null],
    computeNormals: () => {},
    quadIndices: () => 6,
    rebuild: (gl) => {
      const buffer = (target: number, data: BufferSource) => {
        const made = gl.createBuffer() ?? undefined;
        gl.bindBuffer(target, made ?? null);
        gl.bufferData(target, data, gl.STATIC_DRAW);
        return made;
      };
      const perVertex = (values: number[]) => buffer(gl.ARRAY_BUFFER, new Float32Array([values, values, values, values].flat()));
      mesh.posBuffer = buffer(gl.ARRAY_BUFFER, new Float32Array([0, 0, 0, 16, 0, 0, 16, 16, 0, 0, 16, 0]));
      mesh.colorBuffer = perVertex([1, 1, 1]);
      mesh.textureBuffer = buffer(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 1, 1, 0, 1]));
      mesh.textureLimitBuffer = perVertex([0, 0, 1, 1]);
      mesh.normalBuffer = perVertex([0, 0, 1]);
      mesh.indexBuffer = buffer(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2, 0, 2, 3]));
      return mesh;
    },
  };
  return mesh;
}

/** Whether the shared context is made and alive. */
export function iconGlReady(): boolean {
  return shared !== null && !shared.gl.isContextLost();
}

// Orthographic box from 0 to 16 in x and y, near 0.1, far 500 (column-major).
const PROJECTION = (() => {
  const [l, r, b, t, n, f] = [0, 16, 0, 16, 0.1, 500];
  return new Float32Array([2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0, -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1]);
})();
const VIEW = new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -32, 1]);

/**
 * Draws the mesh with the atlas at `size` device pixels and returns a 2-D canvas with the picture, or null
 * when there is no context, nothing to draw or the context was lost meanwhile. The atlas texture and the
 * mesh's buffers are released in every case.
 */
export function drawIconMesh(mesh: IconMesh, atlas: ImageData, pixelSize: number, flatLight: boolean, size: number): HTMLCanvasElement | null {
  if (!shared || mesh.quads.length === 0) return null;
  const { canvas, gl, program } = shared;
  if (gl.isContextLost()) return null;
  let texture: WebGLTexture | null = null;
  try {
    canvas.width = size;
    canvas.height = size;
    gl.viewport(0, 0, size, size);
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    mesh.computeNormals();
    mesh.rebuild(gl, { pos: true, color: true, texture: true, normal: true });
    if (!mesh.indexBuffer) return null;
    gl.useProgram(program);
    texture = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, atlas);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    const attribute = (name: string, components: number, buffer: WebGLBuffer | undefined) => {
      const at = gl.getAttribLocation(program, name);
      if (at < 0 || !buffer) return;
      gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
      gl.vertexAttribPointer(at, components, gl.FLOAT, false, 0, 0);
      gl.enableVertexAttribArray(at);
    };
    attribute("vertPos", 3, mesh.posBuffer);
    attribute("vertColor", 3, mesh.colorBuffer);
    attribute("texCoord", 2, mesh.textureBuffer);
    attribute("texLimit", 4, mesh.textureLimitBuffer);
    attribute("normal", 3, mesh.normalBuffer);
    gl.uniformMatrix4fv(gl.getUniformLocation(program, "mView"), false, VIEW);
    gl.uniformMatrix4fv(gl.getUniformLocation(program, "mProj"), false, PROJECTION);
    gl.uniform1f(gl.getUniformLocation(program, "flatLight"), flatLight ? 1 : 0);
    gl.uniform1f(gl.getUniformLocation(program, "pixelSize"), pixelSize);
    gl.uniform1i(gl.getUniformLocation(program, "sampler"), 0);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    gl.drawElements(gl.TRIANGLES, mesh.quadIndices(), gl.UNSIGNED_SHORT, 0);
    if (gl.isContextLost()) return null;
    const out = document.createElement("canvas");
    out.width = size;
    out.height = size;
    const g = out.getContext("2d");
    if (!g) return null;
    g.imageSmoothingEnabled = false;
    g.drawImage(canvas, 0, 0);
    return out;
  } finally {
    if (texture) gl.deleteTexture(texture);
    for (const buffer of [mesh.posBuffer, mesh.colorBuffer, mesh.textureBuffer, mesh.textureLimitBuffer, mesh.normalBuffer, mesh.indexBuffer]) {
      if (buffer) gl.deleteBuffer(buffer);
    }
  }
}
