/*
 * Declares one function pointer for each OpenGL entry point newer than 1.1 that the renderer
 * calls, all generated from a single list of type and name pairs. The pointers start out null and
 * are filled by load(), which needs a current OpenGL context, so no call through them may happen
 * before it has succeeded. Code elsewhere brings the namespace in and then calls the pointers with
 * the ordinary GL spelling.
 */
#pragma once
// OpenGL 3.3 core entry points, loaded from the context at start (GL 1.1 ones come from libGL).
#include <GL/gl.h>
#include <GL/glext.h>

// An X-macro: the list is expanded with whatever macro is passed as X, which receives the pointer
// type and the function name. To use another entry point, add its pair here and the declaration
// below follows by itself. Each line but the last must end in a backslash, and a line comment
// inside the list would swallow the entries after it, because the lines are joined before comments
// are removed.
#define MF_GL_FUNCTIONS(X)                                                       \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                       \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                       \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                     \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                         \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                               \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                       \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                     \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                       \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                         \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                       \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                             \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                     \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                           \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                           \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                           \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                             \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                             \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                             \
  X(PFNGLUNIFORM3FPROC, glUniform3f)                                             \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                             \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                                           \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                           \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                               \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                           \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                           \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                           \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                     \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                     \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                 \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                 \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                           \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                 \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                         \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)                         \
  X(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer)                       \
  X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, glDrawElementsInstancedBaseVertex) \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)                         \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                     \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                             \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                 \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                 \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                           \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                 \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                       \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                   \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                               \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                               \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                         \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                         \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)

namespace mf::engine::gl {

// `inline` gives the whole program one copy of each pointer, so filling them once serves every
// source file that includes this header. The namespace also keeps them apart from prototypes of
// the same name that the GL headers may declare: inside mf::engine, a using directive for gl makes
// lookup find the pointer before the global function.
#define MF_GL_DECLARE(type, name) inline type name = nullptr;
// Expands to one null pointer definition per pair, for example `inline PFNGLCREATESHADERPROC
// glCreateShader = nullptr;`. The helper macro is dropped right after, while the list itself stays
// defined for other expansions.
MF_GL_FUNCTIONS(MF_GL_DECLARE)
#undef MF_GL_DECLARE

// Loads every entry point; false (naming the first missing one in `missing`) if any is absent.
bool load(const char*& missing);

}  // namespace mf::engine::gl
