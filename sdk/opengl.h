/*
 * Our own declarations of the few OpenGL 1.1 functions and constants the plug-in calls to paint
 * the virtual iPad's screen. The simulator makes the context current before it calls a device's
 * draw callback; the library itself is the system's (libGL on Linux, opengl32.dll on Windows).
 */
#ifndef CORVISK_OPENGL_H
#define CORVISK_OPENGL_H

#if defined(_WIN32)
#define CORVISK_GLAPI __stdcall
#else
#define CORVISK_GLAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int GLenum;
typedef unsigned char GLboolean;
typedef unsigned int GLbitfield;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef float GLfloat;

#define GL_TRIANGLE_STRIP 0x0005
#define GL_CULL_FACE 0x0B44
#define GL_VIEWPORT 0x0BA2
#define GL_SCISSOR_TEST 0x0C11
#define GL_UNPACK_ALIGNMENT 0x0CF5
#define GL_TEXTURE_2D 0x0DE1
#define GL_UNSIGNED_BYTE 0x1401
#define GL_RGBA 0x1908
#define GL_REPLACE 0x1E01
#define GL_TEXTURE_ENV_MODE 0x2200
#define GL_TEXTURE_ENV 0x2300
#define GL_LINEAR 0x2601
#define GL_TEXTURE_MAG_FILTER 0x2800
#define GL_TEXTURE_MIN_FILTER 0x2801
#define GL_TEXTURE_WRAP_S 0x2802
#define GL_TEXTURE_WRAP_T 0x2803
#define GL_COLOR_BUFFER_BIT 0x00004000
#define GL_CLAMP_TO_EDGE 0x812F

GLboolean CORVISK_GLAPI glIsEnabled(GLenum cap);
void CORVISK_GLAPI glEnable(GLenum cap);
void CORVISK_GLAPI glDisable(GLenum cap);
void CORVISK_GLAPI glClear(GLbitfield mask);
void CORVISK_GLAPI glGetIntegerv(GLenum pname, GLint* params);
GLenum CORVISK_GLAPI glGetError(void);
void CORVISK_GLAPI glTexEnvi(GLenum target, GLenum pname, GLint param);
void CORVISK_GLAPI glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha);
void CORVISK_GLAPI glBegin(GLenum mode);
void CORVISK_GLAPI glEnd(void);
void CORVISK_GLAPI glTexCoord2f(GLfloat s, GLfloat t);
void CORVISK_GLAPI glVertex2f(GLfloat x, GLfloat y);
void CORVISK_GLAPI glTexParameteri(GLenum target, GLenum pname, GLint param);
void CORVISK_GLAPI glPixelStorei(GLenum pname, GLint param);
void CORVISK_GLAPI glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                                GLint border, GLenum format, GLenum type, const void* pixels);
void CORVISK_GLAPI glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                   GLsizei height, GLenum format, GLenum type, const void* pixels);
void CORVISK_GLAPI glDeleteTextures(GLsizei n, const GLuint* textures);

#ifdef __cplusplus
}
#endif

#endif
