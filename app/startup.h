#pragma once
void StartUp();
