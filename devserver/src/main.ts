console.log("vexo devserver: not built yet");
