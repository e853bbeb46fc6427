#pragma once

// The script classes, declared where the registration order puts them (each after its base) and
// each followed by its functions: a class's static create first, then its methods.

// Config, Module, Event, ScheduledEvent
void registerCoreClasses();
// UIWidget, the layouts and UITextEdit; the shader classes and ParticleEffectType; UIParticles;
// Server, Connection, Protocol, ProtocolHttp and the two message classes
void registerUIAndNetworkClasses();
// SoundSource and its two kinds, SoundChannel
void registerSoundClasses();

// The UI parts of registerUIAndNetworkClasses, in the files of the UI classes.
void registerUIWidgetClass();
void registerUILayoutClasses();
void registerUITextEditClass();
void registerUIParticlesClass();
